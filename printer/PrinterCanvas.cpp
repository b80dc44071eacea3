/*
 * Draws the printing unit's pages with a QPainter on a QPrinter, either to a PDF file or to a
 * named printer. ToPdf and ToPrinter build a canvas, and CreatePrinterCanvas picks which one.
 * BeginDoc must come before any drawing and EndDoc after it; for a PDF, EndDoc commits the
 * temporary file over FPdfPath. FFont is shared state: SetBold and SetTextScale change it and
 * reapply it to an active painter. Text is measured with QFontMetrics of that same font on the
 * printer, so measured widths match drawn ones.
 */
#include "PrinterCanvas.h"

#include "PrintHandOff.h"
#include "VesdrinTexts.h"
#include "vclFonts.h"
#include "wpFileUtils.h"
#include "wpSystemReasons.h"

#include <QFontMetrics>
#include <QPageSize>
#include <QPrinterInfo>

#include <cstdio>

QFont PrintFont()
{
    QFont font(QString::fromLatin1(PinnedFontFamily));
    font.setPointSize(8);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

TPrinterCanvas::TPrinterCanvas() : FPrinter(QPrinter::HighResolution), FFont(PrintFont()) {}

std::unique_ptr<TPrinterCanvas> TPrinterCanvas::ToPdf(const QString& path)
{
    std::unique_ptr<TPrinterCanvas> canvas(new TPrinterCanvas);
    canvas->FPrinter.setOutputFormat(QPrinter::PdfFormat);
    canvas->FPdfPath = path;
    // Only the PDF gets A4; a named printer keeps its own page size.
    canvas->FPrinter.setPageSize(QPageSize(QPageSize::A4));
    return canvas;
}

std::unique_ptr<TPrinterCanvas> TPrinterCanvas::ToPrinter(const QString& printerName)
{
    std::unique_ptr<TPrinterCanvas> canvas(new TPrinterCanvas);
    canvas->FPrinter.setPrinterName(printerName);
    return canvas;
}

QString TPrinterCanvas::Named(const char16_t* text) const
{
    // The output's name, a path or a printer, replaces the %1 of the message text.
    return QString::fromUtf16(text).arg(OutputName());
}

QString TPrinterCanvas::OutputName() const
{
    return FPrinter.outputFormat() == QPrinter::PdfFormat ? FPdfPath : FPrinter.printerName();
}

QString TPrinterCanvas::OutputFile() const
{
    return FPrinter.outputFormat() == QPrinter::PdfFormat ? FPdfPath : QString();
}

void TPrinterCanvas::BeginDoc()
{
    FPrinter.setDocName(QStringLiteral("Vesdrin"));
    if (FPrinter.outputFormat() == QPrinter::PdfFormat) {
        // The path is checked before the writer exists, so a refused name never gets a temporary
        // file beside it.
        const QString refusal = HandOffFileRefusal(FPdfPath);
        if (!refusal.isEmpty())
            throw EPrinter(refusal);
        try {
            FPdfFile = MakeRef<TAtomicFileWriter>(FPdfPath, TAtomicFileOptions::HandOff());
        } catch (const EFileError& e) {
            throw EPrinter(Named(TxtDocNotStarted).arg(RussianSystemReason(e.ErrorCode())));
        }
        // The printer writes the temporary file by its name: a fresh name
        // made exclusively, so nothing else can stand there.
        FPrinter.setOutputFileName(FPdfFile->TempName());
    }
    if (!FPainter.begin(&FPrinter)) {
        FPdfFile = nullptr;  // takes its temporary file with it
        throw EPrinter(Named(TxtDocRefused));
    }
    FPainter.setFont(FFont);
    QPen pen(Qt::black);
    pen.setWidth(1);
    FPainter.setPen(pen);
    FPainter.setBrush(Qt::white);
}

void TPrinterCanvas::NewPage()
{
    if (!FPrinter.newPage())
        throw EPrinter(Named(TxtPageRefused));
}

void TPrinterCanvas::EndDoc()
{
    // The painter is ended only if it is still active. On failure the writer is dropped
    // uncommitted, so the path is not replaced.
    if (FPainter.isActive() && !FPainter.end()) {
        FPdfFile = nullptr;
        throw EPrinter(Named(TxtDocNotFinished));
    }
    if (!FPdfFile)
        return;
    // Moving the writer out first means a repeated EndDoc returns early, and the writer is
    // released even when Commit throws.
    RefPtr<TAtomicFileWriter> file = std::move(FPdfFile);
    try {
        file->Commit();
    } catch (const EFileError& e) {
        // The refusal is checked again here because the name may have changed since BeginDoc; only
        // otherwise is the system's reason reported.
        const QString refusal = HandOffFileRefusal(FPdfPath);
        throw EPrinter(refusal.isEmpty() ? Named(TxtDocNotFinishedWhy).arg(RussianSystemReason(e.ErrorCode()))
                                         : refusal);
    }
}

int TPrinterCanvas::PageWidth()
{
    // Before BeginDoc this is the printer's size; while drawing, it is the painter's device.
    return FPainter.isActive() ? FPainter.device()->width() : FPrinter.width();
}

int TPrinterCanvas::PageHeight()
{
    return FPainter.isActive() ? FPainter.device()->height() : FPrinter.height();
}

void TPrinterCanvas::SetBold(bool bold)
{
    if (FFont.bold() == bold)
        return;
    FFont.setBold(bold);
    if (FPainter.isActive())
        FPainter.setFont(FFont);
}

void TPrinterCanvas::SetTextScale(int percent)
{
    // The size is always derived from the base font, so calls do not compound: 50 gives 8 × 50 /
    // 100 = 4 points.
    FFont.setPointSizeF(PrintFont().pointSizeF() * percent / 100);
    if (FPainter.isActive())
        FPainter.setFont(FFont);
}

int TPrinterCanvas::TextWidth(const QString& text)
{
    return QFontMetrics(FFont, &FPrinter).horizontalAdvance(text);
}

int TPrinterCanvas::TextHeight(const QString&)
{
    return QFontMetrics(FFont, &FPrinter).height();
}

void TPrinterCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    // The printer's rectangle leaves out its right and bottom edges.
    FPainter.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void TPrinterCanvas::TextOut(int x, int y, const QString& text)
{
    // drawText positions text by its baseline, so the ascent is added to put the top at y.
    FPainter.drawText(QPoint(x, y + QFontMetrics(FFont, &FPrinter).ascent()), text);
}

std::unique_ptr<IPageCanvas> CreatePrinterCanvas()
{
    // The choices are tried in order: the environment path, then the default printer, then the
    // print folder.
    const QString pdf = qEnvironmentVariable("VESDRIN_PDF");
    if (!pdf.isEmpty())
        return TPrinterCanvas::ToPdf(pdf);
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull())
        return TPrinterCanvas::ToPrinter(printer.printerName());
    const QString folder = FindPrintFolder();
    // With no printer and no folder there is nowhere to print, so this throws instead of returning
    // a canvas.
    if (folder.isEmpty())
        throw EPrinter(QString::fromUtf16(TxtNoPrinterNoFolder));
    const QString path = JoinPath(folder, QStringLiteral("Vesdrin.pdf"));
    std::fprintf(stderr, "Vesdrin: no printer; the pages go to %s\n", path.toUtf8().constData());
    return TPrinterCanvas::ToPdf(path);
}
