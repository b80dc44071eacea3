// Fuzz target of the ini storage: any bytes are parsed (through whichever
// reader their mark selects); what loads must save, the saved text must load
// again and save to the same bytes (a fixed point), and a value written with
// line breaks must read back on its line. Bytes that do not load must leave
// the storage empty. An assertion report anywhere is a finding.
#include "kdIniFile.h"
#include "kdStartup.h"
#include "wpExceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "ini_fuzz: %s\n", what);
    std::abort();
}

void AbortOnReport(TReportKind, const std::string& text)
{
    std::fprintf(stderr, "ini_fuzz: report: %s\n", text.c_str());
    std::abort();
}

QByteArray SaveBytes(TIniFile& ini)
{
    RefPtr<TMemoryStream> out = MakeRef<TMemoryStream>();
    if (!ini.SaveToStream(out))
        Fail("a loaded tree did not save");
    return out->Bytes();
}

RefPtr<TIniFile> LoadBytes(const QByteArray& bytes)
{
    RefPtr<TMemoryStream> in = MakeRef<TMemoryStream>();
    in->WriteBytes(bytes);
    in->SetPosition(0);
    RefPtr<TIniFile> ini = TIniFile::Create();
    if (!ini->LoadFromStream(in))
        Fail("saved text did not load");
    return ini;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static TCoreUnits* units = new TCoreUnits(*argc, *argv);  // for the whole run
    (void)units;
    SetReportSink(&AbortOnReport);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RefPtr<TMemoryStream> in = MakeRef<TMemoryStream>();
    in->WriteBuffer(data, int32_t(size));
    in->SetPosition(0);

    RefPtr<TIniFile> ini = TIniFile::Create();
    ini->SetErrorHandler([](TIniFile&, int code, int64_t offset, int32_t line) {
        if (code < 0 || code > 2 || offset < 0 || line < 0)
            Fail("odd error report");
    });
    if (!ini->LoadFromStream(in)) {
        if (!ini->IsEmpty() || ini->LastLoadResult() != TIniLoadResult::Damaged)
            Fail("a failed load left a tree or the wrong result");
        return 0;
    }

    // Every lookup of every name read works.
    for (TIniSection* s = ini->FirstSection(); s; s = ini->NextSection(s))
        for (TCommonIniItem* item = s->First(); item; item = item->Next())
            if (TIniIdent* ident = item->AsIdent()) {
                const QString section = s->Name().toString();
                const QString name = ident->Name().toString();
                (void)ini->ReadString(section, name, QString());
                (void)ini->ReadInteger(section, name, 0);
                // The last of equal names is found: same name, maybe another item.
                const TIniSection* found = ini->FindSection(section);
                const TIniIdent* same = s->FindIdent(name);
                if (!found || found->LowerName() != s->LowerName() || !same ||
                    same->LowerName() != ident->LowerName())
                    Fail("a name read is not found");
            }

    const QByteArray first = SaveBytes(*ini);
    RefPtr<TIniFile> again = LoadBytes(first);
    if (SaveBytes(*again) != first)
        Fail("saving is not a fixed point");
    RefPtr<TIniFile> copy = TIniFile::Create();
    copy->Assign(*ini);
    if (SaveBytes(*copy) != first)
        Fail("a copy saves differently");

    // A value with line breaks stays on its line.
    again->WriteString(QStringLiteral("fuzz"), QStringLiteral("key"), QStringLiteral("v\r\nw\rx\ny"));
    RefPtr<TIniFile> third = LoadBytes(SaveBytes(*again));
    if (third->ReadString(QStringLiteral("FUZZ"), QStringLiteral("Key"), QString()) != QStringLiteral("v w x y"))
        Fail("a written value did not read back");
    return 0;
}
