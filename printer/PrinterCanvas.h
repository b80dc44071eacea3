#pragma once
// The page canvas on a QPrinter: the default printer, or a PDF file where
// there is none.
//
// Where the pages go:
//  1. VESDRIN_PDF set to a path: a PDF file there (the tests, or anyone who
//     wants a file instead of paper);
//  2. else the system's default printer (through CUPS);
//  3. else, with no printer at all (a headless machine), the PDF file
//     "Vesdrin.pdf" in the print folder, next to the job
//     ($TMPDIR/Keldane-<uid>/Corvello/Printing/Vesdrin.pdf). Its path is
//     written to stderr.
//
// A PDF file is written to a temporary file beside it and renamed over it
// once the document is complete (kdAtomicFile.h): a failed print leaves no
// half file, and what stands at the name is never written through. An
// existing name that is not a regular file of this user (a link, another
// user's file) is refused before anything is printed.
//
// Pages are in device pixels at the printer's high resolution (1200 dpi for
// a PDF, A4); the text is DejaVu Sans Condensed at 8 points, pinned so that
// the layout does not follow the machine's fonts; pen width 1 pixel.

#include "PrintingUnit.h"
#include "kdAtomicFile.h"
#include "wpExceptions.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QString>

#include <memory>

// The output could not be opened or the printer refused a page; the message
// names the printer or file and, where the system said, why, in Russian.
class EPrinter : public TCommonException {
public:
    using TCommonException::TCommonException;
    explicit EPrinter(const QString& message) : TCommonException(message.toStdString()) {}
    KD_CLASS(EPrinter)
};

class TPrinterCanvas : public IPageCanvas {
public:
    // A PDF file at path.
    static std::unique_ptr<TPrinterCanvas> ToPdf(const QString& path);
    // The printer of that name.
    static std::unique_ptr<TPrinterCanvas> ToPrinter(const QString& printerName);

    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    int PageWidth() override;
    int PageHeight() override;
    void SetBold(bool bold) override;
    void SetTextScale(int percent) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void TextOut(int x, int y, const QString& text) override;

    QPrinter& Printer() { return FPrinter; }
    QString OutputFile() const override;
    QString OutputName() const;

private:
    TPrinterCanvas();
    // The text with the printer or file put in for %1.
    QString Named(const char16_t* text) const;
    QPrinter FPrinter;
    // The PDF file's path, and its temporary file while the document is open.
    QString FPdfPath;
    RefPtr<TAtomicFileWriter> FPdfFile;
    QPainter FPainter;
    QFont FFont;
};

// The canvas the pages go to, by the rules above. The print folder of the
// third rule is found with FindPrintFolder.
std::unique_ptr<IPageCanvas> CreatePrinterCanvas();

// The font of the pages.
QFont PrintFont();
