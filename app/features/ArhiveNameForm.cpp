/*
 * A fixed-size modal dialog that asks for a base name in a single edit. The constructor lays the
 * edit inside a framed bevel, puts a hidden warning label just under the edit, and centres the
 * accept and cancel buttons below. Each showing resets the edit to the default name, all selected.
 * A typed character a folder name may not hold is refused with a beep, and the warning is shown
 * until a single-shot timer hides it. Ask runs the form modally, over the owner when there is one,
 * and returns the edit's text only on the accept result.
 */
#include "ArhiveNameForm.h"

#include "ModelMessages.h"
#include "ModelTexts.h"

#include "uiSeams.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int Margin = 8;
constexpr int FormWidth = 400;
constexpr int ButtonWidth = 100;
constexpr int ButtonHeight = 25;

} // namespace

TArhiveNameForm::TArhiveNameForm(QWidget* owner) : TVclForm(owner), FOwnerWidget(owner)
{
    setWindowTitle(QString::fromUtf16(ModelTexts::NewBaseNameCaption));
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poMainFormCenter);
    if (owner)
        setFont(owner->font());
    SetKeyPreview(true);

    FBevel = new QFrame(this);
    FBevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // With a form width of 400 and a margin of 8, the bevel is 376 pixels wide.
    const int bevelWidth = FormWidth - 3 * Margin;
    FEdit = new QLineEdit(this);
    const int editHeight = FEdit->sizeHint().height();
    const int bevelLeft = Margin;
    const int bevelTop = 12;
    // The edit sits 10 pixels inside the bevel's corner, 376 - 16 - 2 = 358 pixels wide.
    FEdit->setGeometry(bevelLeft + 10, bevelTop + 10, bevelWidth - 2 * bevelLeft - 2, editHeight);
    FBevel->setGeometry(bevelLeft, bevelTop, bevelWidth, FEdit->geometry().bottom() + 1 - bevelTop + 10);

    FWarning = new QLabel(QString::fromUtf16(ModelTexts::BaseNameBadChars), this);
    FWarning->setAutoFillBackground(true);
    QPalette palette = FWarning->palette();
    palette.setColor(QPalette::Window, Qt::white);
    FWarning->setPalette(palette);
    FWarning->setFrameStyle(QFrame::Box | QFrame::Plain);
    FWarning->adjustSize();
    // The warning overlaps whatever lies 2 pixels under the edit, which is why the key handler
    // raises it before showing it.
    FWarning->move(FEdit->x(), FEdit->geometry().bottom() + 2);
    FWarning->hide();

    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(WarningMs);
    // Each refusal restarts the timer, so the warning stays up for WarningMs after the last
    // refused key.
    connect(FTimer, &QTimer::timeout, FWarning, &QWidget::hide);

    FAccept = new QPushButton(QString::fromUtf16(ModelTexts::ButtonAccept), this);
    FCancel = new QPushButton(QString::fromUtf16(ModelTexts::ButtonCancel), this);
    // (400 - 200) / 3 = 66: the buttons start at x 66 and 232.
    const int gap = (FormWidth - 2 * ButtonWidth) / 3;
    const int buttonTop = FBevel->geometry().bottom() + 1 + 12;
    FAccept->setGeometry(gap, buttonTop, ButtonWidth, ButtonHeight);
    FCancel->setGeometry(2 * gap + ButtonWidth, buttonTop, ButtonWidth, ButtonHeight);
    SetButtonModalResult(FAccept, mrOk);
    SetButtonModalResult(FCancel, mrCancel);
    SetDefaultButton(FAccept);
    SetCancelButton(FCancel);
    setFixedSize(FormWidth, FAccept->geometry().bottom() + 1 + 15);
    ResetText();
}

bool TArhiveNameForm::IsAllowedChar(QChar c)
{
    switch (c.unicode()) {
    case u'>': case u'<': case u'*': case u'?': case u'/': case u'|': case u'\\': case u':': case u'"':
        return false;
    default:
        return true;
    }
}

void TArhiveNameForm::ResetText()
{
    FEdit->setText(QString::fromUtf16(ModelTexts::NewBaseNameDefault));
    FEdit->selectAll();
}

bool TArhiveNameForm::Ask(QString& name)
{
    const int result = FOwnerWidget ? ShowModalOver(FOwnerWidget) : ShowModal();
    if (result != mrOk)
        return false;
    name = FEdit->text();
    return true;
}

void TArhiveNameForm::FormShow()
{
    // A text left over from an earlier, cancelled question never carries into the next one.
    ResetText();
    FEdit->setFocus();
    TVclForm::FormShow();
}

void TArhiveNameForm::FormKeyPress(QChar& key)
{
    if (!IsAllowedChar(key)) {
        // The key is zeroed before the base handler sees it.
        key = QChar(0);
        ModelMessages().Beep();
        FWarning->raise();
        FWarning->show();
        FTimer->start();
    }
    TVclForm::FormKeyPress(key);
}
