#pragma once
// A printer that refuses the document: the PDF engine opens the file it
// prints to by name, and a folder takes the place of the canvas's temporary
// file the moment the canvas has made it, so the engine cannot open it (even
// for root, who passes every permission check).

#include "../common/FaultyDisk.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace printtest {

class TRefusingPrinterDisk : public testutil::TFaultyDisk {
public:
    KD_CLASS(TRefusingPrinterDisk)

    // The PDF file whose temporary file the engine will not open.
    QString RefusedPdf;

    THandle CreateFile(const QString& path, uint32_t access, uint32_t share, const void* security, uint32_t creation,
                       uint32_t flags, THandle templateFile) override
    {
        const THandle h = TFaultyDisk::CreateFile(path, access, share, security, creation, flags, templateFile);
        const int slash = int(RefusedPdf.lastIndexOf(u'/'));
        const QString tempPrefix = RefusedPdf.left(slash + 1) + u'.' + RefusedPdf.mid(slash + 1) + u'.';
        if (h != INVALID_HANDLE_VALUE && creation == CREATE_NEW && !RefusedPdf.isEmpty() &&
            path.startsWith(tempPrefix)) {
            const QByteArray native = QFile::encodeName(path);
            ::unlink(native.constData());
            ::mkdir(native.constData(), 0700);
        }
        return h;
    }
};

}  // namespace printtest
