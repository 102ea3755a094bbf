#include "App/theme/WoodlandButtons.h"

#include "App/theme/Woodland.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>

namespace sorvane::WoodlandButtons {

namespace {

constexpr double cornerRadius = 5;

void drawFocusRing(QPainter& painter, const QRectF& box, const QColor& ring) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), cornerRadius - 2, cornerRadius - 2);
    painter.restore();
}

// Draws the buttons whose colours the theme fixes over the desktop's style,
// which would shade them with its own gradient. Only the fill, the edge and the
// focus ring are ours; the label and every measure but the width are the style's.
class FilledButtonStyle final : public QProxyStyle {
  public:
    enum class Kind { prominent, segment };

    explicit FilledButtonStyle(Kind kind)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), kind_(kind) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const ColorScheme scheme = Woodland::scheme(button->palette);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(button->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool enabled = button->state & State_Enabled;
        const bool down = button->state & State_Sunken;
        QStyleOptionButton label = *button;
        label.rect = subElementRect(SE_PushButtonContents, button, widget);
        if (kind_ == Kind::prominent) {
            // The fill is the palette's button colour as set, never shaded; a
            // disabled button is the same fill, faded.
            QColor fill = button->palette.color(QPalette::Active, QPalette::Button);
            if (down) fill = fill.darker(112);
            painter->setOpacity(enabled ? 1.0 : 0.45);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(box, cornerRadius, cornerRadius);
            const QColor text = button->palette.color(QPalette::Active, QPalette::ButtonText);
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                label.palette.setColor(group, QPalette::ButtonText, text);
        } else if (button->state & State_On) {
            painter->setPen(QPen(Woodland::accent.resolved(scheme), 1.5));
            painter->setBrush(Woodland::selection.resolved(scheme));
            painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        } else {
            painter->setPen(QPen(Woodland::rule.resolved(scheme), 1));
            painter->setBrush(down || (button->state & State_MouseOver)
                                  ? Woodland::selection.resolved(scheme, 0.45)
                                  : QColor(Qt::transparent));
            painter->drawRoundedRect(box, cornerRadius, cornerRadius);
        }
        painter->restore();
        QProxyStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
        if ((button->state & State_HasFocus) && (button->state & State_KeyboardFocusChange))
            drawFocusRing(*painter, box,
                          kind_ == Kind::prominent ? onAction.resolved(scheme, 0.85)
                                                   : Woodland::accent.resolved(scheme));
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_PushButton)
            size.setWidth(std::max(size.width(), contents.width() + 2 * filledPadding));
        return size;
    }

  private:
    Kind kind_;
};

// The desktop's tool buttons with the theme's ring over them while focused; the
// desktop's own sign is a faint raised panel. The same for a push button that
// is its dialog's default: the desktop draws it the same with the focus and
// without.
class FocusRingStyle final : public QProxyStyle {
  public:
    FocusRingStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButton && button && (button->features & QStyleOptionButton::DefaultButton) &&
            (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
            drawFocusRing(*painter, QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5),
                          Woodland::accent.resolved(Woodland::scheme(option->palette)));
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ToolButton && (option->state & State_HasFocus))
            drawFocusRing(*painter, QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5),
                          Woodland::accent.resolved(Woodland::scheme(option->palette)));
    }
};

// One style of each kind for the application's life; widgets do not own their style.
QStyle* style(FilledButtonStyle::Kind kind) {
    static FilledButtonStyle* const prominentStyle = [] {
        auto* made = new FilledButtonStyle(FilledButtonStyle::Kind::prominent);
        made->setParent(qApp);
        return made;
    }();
    static FilledButtonStyle* const segmentStyle = [] {
        auto* made = new FilledButtonStyle(FilledButtonStyle::Kind::segment);
        made->setParent(qApp);
        return made;
    }();
    return kind == FilledButtonStyle::Kind::prominent ? prominentStyle : segmentStyle;
}

// Watches a window for the Return its focused button let pass: Qt's buttons
// take only Space, and a dialog gives Return to its default button.
class ReturnPresses final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QAbstractButton*>(static_cast<QWidget*>(watched)->focusWidget());
        // A checkable button of an exclusive set (a radio button, a scope
        // segment) is a choice rather than a command: Return there does the
        // sheet's default.
        if (!button || (button->isCheckable() && button->autoExclusive())) return false;
        // Held down, it presses once, as Space does.
        if (button->isEnabled() && !key->isAutoRepeat()) button->click();
        return true;
    }
};

// Holds the focus of a control disabled while it has it: see holdFocusWhileDisabled.
class FocusHold final : public QObject {
  public:
    explicit FocusHold(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &FocusHold::focusChanged);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_)
            return event->type() == QEvent::KeyPress && waitingKey(*static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled())
            enabled(*static_cast<QWidget*>(watched));
        return false;
    }

  private:
    // Qt takes the focus from a control it disables, handing it on or clearing
    // it. A hidden control is gone from sight and lets it go.
    void focusChanged(QWidget* old, QWidget* now) {
        if (!old || old == &window_ || old->isEnabled() || !old->isVisible() || old->window() != &window_)
            return;
        if (now && now->window() != &window_) return;
        if (held_ && held_ != old) held_->removeEventFilter(this);
        held_ = old;
        old->installEventFilter(this);
        window_.setFocus(Qt::OtherFocusReason);
    }

    // The window holds its own focus, even while another window is active.
    bool waiting() const { return held_ && window_.focusWidget() == &window_; }

    bool waitingKey(const QKeyEvent& key) {
        if (!waiting()) return false;
        if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
            !(key.modifiers() & ~Qt::KeypadModifier))
            return true;
        // Tab as Qt reads it, going on from the control rather than from the
        // window's first control.
        if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        if (key.key() == Qt::Key_Backtab ||
            (key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ShiftModifier)))
            return moveOn(false);
        if (key.key() == Qt::Key_Tab) return moveOn(true);
        return false;
    }

    bool moveOn(bool forward) {
        QWidget* from = held_;
        for (QWidget* at = forward ? from->nextInFocusChain() : from->previousInFocusChain();
             at && at != from; at = forward ? at->nextInFocusChain() : at->previousInFocusChain()) {
            if (at->window() != &window_ || !(at->focusPolicy() & Qt::TabFocus) || at->focusProxy() ||
                !at->isEnabled() || !at->isVisible())
                continue;
            at->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            for (QWidget* around = at->parentWidget(); around && around != &window_;
                 around = around->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(around)) area->ensureWidgetVisible(at);
            return true;
        }
        return true;
    }

    void enabled(QWidget& control) {
        control.removeEventFilter(this);
        if (&control != held_) return;
        const bool stillWaiting = waiting();
        held_ = nullptr;
        if (stillWaiting && control.isVisible()) control.setFocus(Qt::OtherFocusReason);
    }

    QWidget& window_;
    QPointer<QWidget> held_;
};

QStyle* ringedStyle() {
    static FocusRingStyle* const ringed = [] {
        auto* made = new FocusRingStyle;
        made->setParent(qApp);
        return made;
    }();
    return ringed;
}

} // namespace

void pressOnReturn(QWidget& window) {
    // On the window alone: its focused widget had the key first and let it pass.
    window.installEventFilter(new ReturnPresses(&window));
}

void holdFocusWhileDisabled(QWidget& window) {
    new FocusHold(window);
}

void focusRing(QToolButton& button) {
    button.setStyle(ringedStyle());
}

void focusRing(QPushButton& button) {
    button.setStyle(ringedStyle());
}

void prominent(QPushButton& button) {
    Woodland::setColor(button, QPalette::Button, Woodland::actionFill);
    Woodland::setColor(button, QPalette::ButtonText, onAction);
    button.setStyle(style(FilledButtonStyle::Kind::prominent));
}

void segment(QPushButton& button) {
    button.setStyle(style(FilledButtonStyle::Kind::segment));
}

void tinted(QAbstractButton& button, const AdaptiveColor& tint) {
    Woodland::setColor(button, QPalette::ButtonText, tint);
}

void tinted(QComboBox& picker, const AdaptiveColor& tint) {
    Woodland::setColor(picker, QPalette::ButtonText, tint);
    Woodland::setColor(picker, QPalette::Text, tint);
}

} // namespace sorvane::WoodlandButtons
