// The zip reader on hostile bytes: read the directory (or recover it by the
// scan of local headers), extract every item, check the names the unzipper
// would refuse, then write what extracted cleanly into a new archive and an
// in-place update of the input, and read both back. Beyond the sanitizers it
// checks that
// - only the archive errors are raised (no stream, file or other exception
//   escapes the reader), and no report (assertion box) is ever made;
// - an extracted item never gives more bytes than its declared size;
// - an item the scan of local headers found cut never extracts cleanly;
// - what we write from the clean items reads back whole (no recovery), with
//   the same names and bytes;
// - an update that deletes every other item keeps the other clean items
//   byte for byte.
#include "kdFileUnzipper.h"
#include "kdStartup.h"
#include "wpZipArchiver.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Items declared larger than this are not unpacked (time, not safety: the
// unpack streams never hold more than a buffer).
constexpr int64_t MaxItemSize = 4 << 20;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "zip_fuzz: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what)
{
    if (!condition)
        Fail(what);
}

void NoReports(TReportKind, const std::string& text)
{
    std::fprintf(stderr, "report: %s\n", text.c_str());
    Fail("a report was made");
}

RefPtr<TMemoryStream> StreamOf(const QByteArray& bytes)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(bytes);
    s->SetPosition(0);
    return s;
}

// Items by their folded path: the item tree ignores case, so "a/x" read
// after "A/y" is "A/x" in one tree and may be "a/x" in the next.
QString Key(const TArchItem* item)
{
    return ArchiveKey(item->FullPath());
}

struct TResult {
    std::map<QString, QByteArray> Clean;  // items that extracted without an error
    std::map<QString, QString> Errors;
    bool Recovered = false;
};

// Reads the directory and extracts every item of a reasonable size. False
// when the directory itself was refused.
bool ReadAll(TZipArchive& zip, TResult& r)
{
    RefPtr<TDefaultCallBack> cb = MakeRef<TDefaultCallBack>();
    QByteArray buffer(65536, Qt::Uninitialized);
    cb->OnExtractData = [&](TArchItem* item, TStream& data) {
        QByteArray bytes;
        for (int32_t n; (n = data.Read(buffer.data(), 65535, 65536, 0)) > 0;) {
            bytes.append(buffer.constData(), n);
            Check(bytes.size() <= item->Size, "more bytes than the declared size");
        }
        r.Clean[Key(item)] = bytes;
    };
    cb->OnExtractError = [&](TArchItem* item, const QString& text) { r.Errors[Key(item)] = text; };
    cb->OnRequestText = [](TArchItem*, TArchiveTextRequest, QString& text) { text.clear(); };
    zip.SetCallBack(cb);
    try {
        zip.ReadDirectory();
    } catch (const EArchiveError&) {
        return false;
    }
    r.Recovered = zip.Structure()->Recovered;
    for (const RefPtr<TZipItem>& item : zip.Structure()->Items) {
        TFileUnzipper::IsSafeEntryName(item->StoredName);
        if (!item->Item->IsFolder() && item->Size <= MaxItemSize)
            item->Item->MarkForExtraction();
    }
    zip.Extract();
    for (const RefPtr<TZipItem>& item : zip.Structure()->Items)
        if (item->Cut && !item->Item->IsFolder() && item->Size <= MaxItemSize)
            Check(r.Errors.count(Key(item->Item.get())) != 0, "a cut item extracted cleanly");
    for (const auto& [name, text] : r.Errors)
        r.Clean.erase(name);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Started once for the whole run and never finished (the process ends).
    static TCoreUnits* units = new TCoreUnits(*argc, *argv);
    (void)units;
    SetReportSink(&NoReports);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    RefPtr<TMemoryStream> stream = StreamOf(input);
    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    zip->SetStream(stream);
    TResult first;
    if (!ReadAll(*zip, first))
        return 0;
    Check(stream->Bytes() == input, "reading changed the archive");

    // What extracted cleanly, written anew by us, reads back the same.
    if (!first.Clean.empty()) {
        RefPtr<TMemoryStream> out = MakeRef<TMemoryStream>();
        RefPtr<TZipArchive> writer = MakeRef<TZipArchive>();
        writer->SetStream(out);
        RefPtr<TDefaultCallBack> cb = MakeRef<TDefaultCallBack>();
        cb->OnPackData = [&](TArchItem* item, TStream& target) {
            const QByteArray& bytes = first.Clean.at(Key(item));
            target.WriteBuffer(bytes.constData(), int32_t(bytes.size()));
        };
        writer->SetCallBack(cb);
        bool added = true;
        for (const auto& [name, bytes] : first.Clean) {
            try {
                writer->AddItem(name, bytes.size());
            } catch (const EArchiveError&) {
                added = false;  // a name our tree cannot hold beside another
                break;
            }
        }
        if (added) {
            writer->Update(int(size % 6));
            RefPtr<TZipArchive> reader = MakeRef<TZipArchive>();
            reader->SetStream(StreamOf(out->Bytes()));
            TResult back;
            Check(ReadAll(*reader, back), "our own archive reads");
            Check(!back.Recovered, "our own archive needs no recovery");
            Check(back.Errors.empty(), "our own archive extracts without errors");
            Check(back.Clean == first.Clean, "our own archive gives the same items");
        }
    }

    // An update in place that deletes every other item keeps the rest.
    if (!first.Recovered && !zip->Structure()->Items.empty()) {
        std::map<QString, QByteArray> kept;
        bool flip = false;
        for (const RefPtr<TZipItem>& item : zip->Structure()->Items) {
            TArchItem* a = item->Item.get();
            if (a->IsFolder())
                continue;
            if ((flip = !flip)) {
                a->MarkForDeletion();
            } else {
                const auto it = first.Clean.find(Key(a));
                if (it != first.Clean.end())
                    kept[it->first] = it->second;
            }
        }
        bool updated = true;
        try {
            zip->Update(3);
        } catch (const EArchiveError&) {
            updated = false;  // a local header that cannot be read
            Check(stream->Bytes() == input, "a failed update rolled back");
        }
        if (updated) {
            RefPtr<TZipArchive> reader = MakeRef<TZipArchive>();
            reader->SetStream(StreamOf(stream->Bytes()));
            TResult back;
            Check(ReadAll(*reader, back), "an updated archive reads");
            Check(!back.Recovered, "an updated archive needs no recovery");
            for (const auto& [name, bytes] : kept) {
                const auto it = back.Clean.find(name);
                Check(it != back.Clean.end() && it->second == bytes, "a kept item survives the update");
            }
        }
    }
    return 0;
}
