#pragma once
// The table printer's ini file: the library's ini tree and loader
// (kdIniFile.h) with the printer's saver, which writes through the UTF-8 text
// writer (kdTextWriter.h). Saved files therefore always begin with the mark
// EF BB BF, carry characters outside the basic plane as one 4-byte sequence,
// and a stream that takes fewer bytes than it was given fails the save.

#include "SysObj.h"
#include "kdIniFile.h"
#include "kdTextWriter.h"

#include <QString>

namespace vesdrin {

// The ini tree's writer interface over a TUTF8Writer it owns.
class TIniSaver : public TObj, public ITextWriter {
public:
    KD_CLASS(TIniSaver)

    // The writer puts the mark into its buffer at once.
    explicit TIniSaver(RefPtr<TStream> stream);

    void WriteText(QStringView text) override;
    void WriteSpaces(int32_t count) override;
    // CR LF (WriteLine: the text and CR LF; an empty line is CR LF alone).
    void EndLine() override;

    // Writes what is buffered; errors pass on.
    void Flush();

    TUTF8Writer& Writer() const { return *FWriter; }

    void Dispose() override;

private:
    RefPtr<TUTF8Writer> FWriter;
};

class TIniFile : public ::TIniFile {
public:
    KD_CLASS(TIniFile)

    static RefPtr<TIniFile> Create() { return MakeRef<TIniFile>(); }
    // Create, then LoadFromFile; the path is remembered whatever the load
    // gave (LastLoadResult says what it gave). The printer's own file, so a
    // save goes through the printer's writer.
    static RefPtr<TIniFile> CreateFromFile(const QString& path);

    // Replaces the file as a whole (temporary file, fsync, rename): a failed
    // save leaves the old file as it was. False on any failure; never raises.
    bool SaveToFile(const QString& path);
    // A saver on the stream, the tree, the last flush; false when any of it
    // raises.
    bool SaveToStream(RefPtr<TStream> stream);
};

} // namespace vesdrin
