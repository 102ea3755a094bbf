#include "App/sheets/SheetLayout.h"

#include "App/sheets/SheetScrollArea.h"
#include "App/theme/SymbolView.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "App/theme/WoodlandPanel.h"
#include "Core/base/UnicodeText.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane::SheetLayout {

namespace {

// Whether `control` shows whole inside every scroll area between it and `sheet`.
bool inSight(const QWidget& control, const QWidget& sheet) {
    for (const QWidget* at = control.parentWidget(); at && at != &sheet; at = at->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(at)) {
            const QRect placed(control.mapTo(area->viewport(), QPoint(0, 0)), control.size());
            if (!area->viewport()->rect().contains(placed)) return false;
        }
    return true;
}

// Opens a sheet on its first control the user can see: the first one Tab
// reaches that no scroll area hides. The content stays at its top; left to
// itself, Qt would give the focus to the first widget that takes any.
class FirstControl final : public QObject {
  public:
    explicit FirstControl(QDialog& sheet) : QObject(&sheet), sheet_(sheet) { sheet.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &sheet_ || event->type() != QEvent::Show) return false;
        if (QWidget* first = find()) first->setFocus(Qt::OtherFocusReason);
        // Opened over a window worked from the keyboard, the sheet shows where
        // its focus is at once, not only after the first Tab.
        if (const QWidget* over = sheet_.parentWidget();
            over && over->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            sheet_.setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }

  private:
    QWidget* find() const {
        for (QWidget* at = sheet_.nextInFocusChain(); at && at != &sheet_; at = at->nextInFocusChain())
            if (at->window() == &sheet_ && (at->focusPolicy() & Qt::TabFocus) && !at->focusProxy() &&
                at->isEnabled() && at->isVisibleTo(&sheet_) && inSight(*at, sheet_))
                return at;
        return nullptr;
    }

    QDialog& sheet_;
};

} // namespace

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString oneLine(std::string_view text) {
    return qt(UnicodeText::namesInOrder(UnicodeText::onOneLine(text)));
}

QString marked(std::string_view text) {
    return qt(UnicodeText::onOneLine(text));
}

QVBoxLayout* column(QDialog& sheet, int width, int padding) {
    new FirstControl(sheet);
    WoodlandPanel::apply(sheet);
    WoodlandButtons::pressOnReturn(sheet);
    WoodlandButtons::holdFocusWhileDisabled(sheet);
    sheet.setFixedWidth(width);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return layout;
}

SheetScrollArea* scrollArea(QDialog& sheet, int maxHeight, int contentSpacing, QVBoxLayout*& content) {
    const QMargins margins = sheet.layout()->contentsMargins();
    auto* area = new SheetScrollArea(sheet.width() - margins.left() - margins.right(), maxHeight);
    auto* inner = new QWidget;
    content = new QVBoxLayout(inner);
    // Clear of the scroll bar when one shows.
    content->setContentsMargins(0, 0, 10, 0);
    content->setSpacing(contentSpacing);
    content->setAlignment(Qt::AlignTop);
    area->setWidget(inner);
    // Set by setWidget; the content lies on the panel.
    inner->setAutoFillBackground(false);
    area->scrollFrom(sheet);
    return area;
}

void fit(QDialog& sheet) {
    // A layout keeps each widget's size hint until the widget says it changed;
    // a scroll area's follows its content, which tells nobody.
    for (auto* area : sheet.findChildren<SheetScrollArea*>())
        area->updateGeometry();
    QLayout* layout = sheet.layout();
    layout->invalidate();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(sheet.width())
                                                   : layout->totalSizeHint().height();
    sheet.setFixedHeight(height);
}

QHBoxLayout* footer() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

QLabel* text(const QString& content, const QFont& font, const AdaptiveColor* color) {
    auto* label = new QLabel(content);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (color) Woodland::setColor(*label, QPalette::WindowText, *color);
    return label;
}

QLabel* selectableText(const QString& content, const QFont& font, const AdaptiveColor* color) {
    QLabel* label = text(content, font, color);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget* symbolLabel(std::string_view symbol, const AdaptiveColor& symbolColor, QLabel* label) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const int side = QFontInfo(label->font()).pixelSize() + 2;
    layout->addWidget(new SymbolView(symbol, symbolColor, side), 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

QFont monospaced(QFont font) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies(fixed.families());
    font.setStyleHint(QFont::Monospace);
    return font;
}

QPushButton* button(const QString& title, const char* id) {
    auto* made = new QPushButton(title);
    // A dialog makes every button auto-default, which takes the default's look
    // from the sheet's default button while another has focus. Return presses
    // the focused button all the same (WoodlandButtons::pressOnReturn).
    made->setAutoDefault(false);
    WoodlandButtons::focusRing(*made);
    if (id) made->setObjectName(QLatin1String(id));
    return made;
}

} // namespace sorvane::SheetLayout
