/*
 * Records each rectangle and text the printing engine draws as a TDrawn, tagged with the current
 * page and bold state, and answers page size and text metrics from fixed numbers scaled by the
 * last SetTextScale. BeginDoc, NewPage and EndDoc only count, so tests read Begun, Pages and Ended
 * after a print and filter Drawn through Texts, Rects and TextsStartingWith. TCanvasGuard installs
 * a factory that makes a new recording canvas on each request and hands the engine a proxy to it.
 * The recording itself stays alive in the guard until the guard puts the previous factory back.
 */
#pragma once
// A page canvas that records what is drawn, with fixed metrics: every
// character CharWidth pixels wide, every text LineHeight tall.

#include "PrintingUnit.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace printtest {

// One drawing call as recorded; a text keeps its TextOut position in X and Y and leaves X2 and Y2
// at 0.
struct TDrawn {
    enum TKind { IsRect, IsText } Kind;
    int Page;  // 1-based
    int X, Y, X2, Y2;  // X2, Y2: rectangles only
    QString Text;
    bool Bold;
};

class TRecordingCanvas : public IPageCanvas {
public:
    TRecordingCanvas(int width, int height, int charWidth = 10, int lineHeight = 20)
        : FWidth(width), FHeight(height), FCharWidth(charWidth), FLineHeight(lineHeight) {}

    // OnBegin runs before the counts change; Pages restarts at 1, so the first page's records
    // carry page 1.
    void BeginDoc() override
    {
        if (OnBegin)
            OnBegin();
        ++Begun;
        Pages = 1;
    }
    void NewPage() override { ++Pages; }
    void EndDoc() override { ++Ended; }
    int PageWidth() override { return FWidth; }
    int PageHeight() override { return FHeight; }
    void SetBold(bool bold) override { FBold = bold; }
    void SetTextScale(int percent) override { TextScale = percent; }
    // Widths truncate: 5 characters at scale 80 give 5 x 10 x 80 / 100 = 40, and a 10-character
    // date at full scale gives 100.
    int TextWidth(const QString& text) override { return int(text.size()) * FCharWidth * TextScale / 100; }
    // Every text has the same height, 20 at full scale, whatever its characters.
    int TextHeight(const QString&) override { return FLineHeight * TextScale / 100; }
    void Rectangle(int x1, int y1, int x2, int y2) override
    {
        // Each record takes the page count and the bold state in force at the time of the call.
        Drawn.push_back({TDrawn::IsRect, Pages, x1, y1, x2, y2, QString(), FBold});
    }
    void TextOut(int x, int y, const QString& text) override
    {
        Drawn.push_back({TDrawn::IsText, Pages, x, y, 0, 0, text, FBold});
    }

    std::vector<TDrawn> Texts() const
    {
        std::vector<TDrawn> out;
        for (const TDrawn& d : Drawn)
            if (d.Kind == TDrawn::IsText)
                out.push_back(d);
        return out;
    }
    std::vector<TDrawn> Rects() const
    {
        std::vector<TDrawn> out;
        for (const TDrawn& d : Drawn)
            if (d.Kind == TDrawn::IsRect)
                out.push_back(d);
        return out;
    }
    // Texts starting with prefix.
    std::vector<TDrawn> TextsStartingWith(QStringView prefix) const
    {
        std::vector<TDrawn> out;
        for (const TDrawn& d : Texts())
            if (d.Text.startsWith(prefix))
                out.push_back(d);
        return out;
    }

    QString OutputFile() const override { return Output; }

    std::vector<TDrawn> Drawn;
    // Counters the tests read after a print; Pages stays 0 until BeginDoc.
    int Begun = 0, Ended = 0, Pages = 0;
    // The scale the engine set last, in percent, where 100 is full size.
    int TextScale = 100;
    QString Output;  // a file the pages "went to"; empty: a printer
    std::function<void()> OnBegin;

private:
    int FWidth, FHeight, FCharWidth, FLineHeight;
    bool FBold = false;
};

// Installs a factory of recording canvases of one page size for one scope;
// the canvases stay readable until the guard ends.
class TCanvasGuard {
public:
    TCanvasGuard(int width, int height, std::function<void(TRecordingCanvas&)> setup = {})
    {
        // The factory captures this, so the guard must outlive every print that may call it.
        FPrevious = SetPageCanvasFactory([this, width, height, setup] {
            FCanvases.push_back(std::make_unique<TRecordingCanvas>(width, height));
            // Last points at the canvas made most recently; earlier ones stay in FCanvases and
            // remain readable.
            Last = FCanvases.back().get();
            if (setup)
                setup(*Last);
            // The engine gets only a proxy, so deleting it leaves the recording intact.
            return std::unique_ptr<IPageCanvas>(new TProxy(Last));
        });
    }
    // Puts back whatever factory was installed before this guard.
    ~TCanvasGuard() { SetPageCanvasFactory(std::move(FPrevious)); }
    TCanvasGuard(const TCanvasGuard&) = delete;
    TCanvasGuard& operator=(const TCanvasGuard&) = delete;

    TRecordingCanvas* Last = nullptr;
    int Made() const { return int(FCanvases.size()); }

private:
    // The engine owns what the factory returns; the recording stays with the test.
    class TProxy : public IPageCanvas {
    public:
        explicit TProxy(TRecordingCanvas* c) : C(c) {}
        void BeginDoc() override { C->BeginDoc(); }
        void NewPage() override { C->NewPage(); }
        void EndDoc() override { C->EndDoc(); }
        int PageWidth() override { return C->PageWidth(); }
        int PageHeight() override { return C->PageHeight(); }
        void SetBold(bool b) override { C->SetBold(b); }
        void SetTextScale(int percent) override { C->SetTextScale(percent); }
        int TextWidth(const QString& t) override { return C->TextWidth(t); }
        int TextHeight(const QString& t) override { return C->TextHeight(t); }
        void Rectangle(int a, int b, int c, int d) override { C->Rectangle(a, b, c, d); }
        void TextOut(int x, int y, const QString& t) override { C->TextOut(x, y, t); }
        QString OutputFile() const override { return C->OutputFile(); }
        // Not owned; the guard's FCanvases keeps it alive.
        TRecordingCanvas* C;
    };
    TPageCanvasFactory FPrevious;
    std::vector<std::unique_ptr<TRecordingCanvas>> FCanvases;
};

} // namespace printtest
