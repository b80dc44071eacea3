#pragma once
// TParolClass: the password digest kept in the hidden field 3 of every row of
// the "user" table. Passwords themselves are never stored.
//
// The digest is the decimal text of the CRC-32 over the first N bytes of the
// password's UTF-16LE text, N being its number of UTF-16 units: only the
// first half of the password's bytes count. That is weak, but every "user"
// file and every archived copy of one was written this way, so the rule is
// part of the file format and log-in must keep to it.
//
// It stands in a unit of its own rather than among the shared handlers of
// TGeneralClass: the log-in form, the password dialog and the users grid's
// commit need it without the table handlers and their start-up, and a rule
// that is part of a file format is easiest to keep unchanged where nothing
// else is edited.

#include <QString>

class TParolClass {
public:
    // The digest of a password; "0" for the empty one.
    QString PasswordDigest(const QString& password) const;
};

// The global instance (asserts when the unit has not started).
TParolClass& ParolClass();

// Counted unit start-up; starts CRCunit too.
void ParolUnit_Initialize();
void ParolUnit_Finalize();
