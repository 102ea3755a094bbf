#pragma once

#include <QWidget>

class QLabel;

namespace sorvane {

// A title on the leading side and its value on the trailing side, as a form row.
class LabelledValue final : public QWidget {
    Q_OBJECT

  public:
    LabelledValue(const QString& title, const QString& value, QWidget* parent = nullptr);

    QString title() const;
    QString value() const;
    void setValue(const QString& value);

  private:
    QLabel* title_;
    QLabel* value_;
};

} // namespace sorvane
