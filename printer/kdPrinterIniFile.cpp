/*
 * Saves the printer's ini tree as UTF-8 text through a TIniSaver that owns a TUTF8Writer.
 * SaveToFile puts the text into a TAtomicFileWriter made with the file's write options and commits
 * it only after SaveToStream has written the whole tree and the last flush; an exception anywhere
 * becomes false.
 */
#include "kdPrinterIniFile.h"

#include "kdAtomicFile.h"

namespace vesdrin {

// ---------------------------------------------------------------------------
// TIniSaver

TIniSaver::TIniSaver(RefPtr<TStream> stream) : FWriter(MakeRef<TUTF8Writer>(std::move(stream))) {}

void TIniSaver::WriteText(QStringView text)
{
    FWriter->WriteText(text, lbNone);
}

// Writes from one shared run of 64 spaces, so a count of 150 goes out as 64, 64 and 22; zero or a
// negative count writes nothing.
void TIniSaver::WriteSpaces(int32_t count)
{
    static const QString Spaces(64, u' ');
    while (count > 0) {
        const int32_t run = count < Spaces.size() ? count : int32_t(Spaces.size());
        FWriter->WriteText(QStringView(Spaces).left(run), lbNone);
        count -= run;
    }
}

void TIniSaver::EndLine()
{
    FWriter->EndLine();
}

void TIniSaver::Flush()
{
    FWriter->Flush();
}

void TIniSaver::Dispose()
{
    FWriter = nullptr;  // detaches (and flushes what is left, quietly)
    TObj::Dispose();
}

// ---------------------------------------------------------------------------
// TIniFile

RefPtr<TIniFile> TIniFile::CreateFromFile(const QString& path)
{
    RefPtr<TIniFile> file = Create();
    file->LoadFromFile(path);
    file->SetFileName(path);
    return file;
}

bool TIniFile::SaveToStream(RefPtr<TStream> stream)
{
    try {
        RefPtr<TIniSaver> saver = MakeRef<TIniSaver>(std::move(stream));
        WriteTo(*saver);
        // Flushed here so that a write error still turns the save into false; releasing the saver
        // flushes quietly.
        saver->Flush();
        return true;
    } catch (...) {
        return false;
    }
}

bool TIniFile::SaveToFile(const QString& path)
{
    try {
        RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(path, WriteOptions());
        if (!SaveToStream(writer))
            return false;  // the writer, released uncommitted, removes its temporary file
        // Reached only after a complete write, so a partial text never replaces the file.
        writer->Commit();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace vesdrin
