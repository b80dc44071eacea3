#pragma once
// DataFolderLock: one data folder, one writer.
//
// The one-copy lock of the runtime folder (SingleInstance) tells copies of
// one session apart; copies started with another runtime folder, or none,
// would still share a data folder and undo each other's writes (a restore
// undone by the other copy's close). So the program also holds an exclusive
// flock on the data folder itself (the folder that holds BASE) for as long
// as it uses it, and on what is written there by its real path: BASE and
// every base folder in it, links followed. Two data folders whose BASE, or
// one of whose bases, is a link to the same folder thus have one writer.
// Nothing is created in the folder. The descriptors are close-on-exec: a
// program it starts never holds the lock.
//
// What lies in BASE beside the bases (a killed restore's unpacking folder)
// is held too, so no other copy finds it free; this program's own clean-ups
// know the hold as theirs (AddOwnHold, kdTempManager.h) and still remove it.
// A folder made or swapped in during the run (a restored base, a base or
// BASE made for writing, the BASE a move puts in place) is held from then on
// (HoldFolder): the lock is on the folder its name stands for now.

#include <QString>

#include <vector>

class TDataFolderLock {
public:
    enum class TResult {
        Held,         // this program holds the folder
        Busy,         // another program holds it, or what is written there
        Unavailable,  // the folder cannot be opened: nothing to lock
    };

    TDataFolderLock();
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock&) = delete;
    TDataFolderLock& operator=(const TDataFolderLock&) = delete;

    // Takes the folder's lock and those of what is written in it, all or
    // none; a lock held on another folder is let go once this one is held
    // (a busy folder keeps the old one).
    TResult Acquire(const QString& folder);
    void Release();
    // This lock becomes other's (its own folder let go); other holds nothing after.
    void TakeOver(TDataFolderLock& other);
    // A folder in BASE that a restore made, or swapped in at a base's name
    // (or BASE or a base made for writing, or a move's new BASE), already
    // locked through fd since it was made (no other copy can have
    // taken it in between): held with the rest from now on. Folders held
    // before and deleted since (the one swapped out) are let go. Takes fd
    // over; false, fd closed, when this lock holds nothing.
    bool HoldFolder(int fd);
    // A folder made for writing (BASE, a base, a move's new BASE and its
    // bases), locked through fd since it was made: held from now on by the
    // lock of this process that holds the folder it lies in (during a move
    // or a switch, the reserved data folder's). Takes fd over; false, fd
    // closed, when no lock holds that folder (nothing held yet, or a folder
    // outside the data folder).
    static bool HoldMadeFolder(int fd);
    // The one exclusive, non-blocking lock every holder of a folder takes:
    // 0 when taken, else the error (EWOULDBLOCK: another holds it; any other:
    // a file system without locks, which cannot tell two copies apart
    // either way). fd stays open either way.
    static int TryLock(int fd);
    bool Held() const { return !FFds.empty(); }
    QString Folder() const { return FFolder; }

private:
    bool HoldsParentOf(int fd) const;

    std::vector<int> FFds;  // the data folder first
    QString FFolder;
};
