// The drop-down form: a borderless stay-on-top window that holds one list,
// never takes the activation from the owner's form, and closes the owner's
// drop-down when it loses the activation.
#pragma once

#include <QWidget>

// How the form's window messages are served here:
//   activation and deactivation  -> changeEvent(QEvent::ActivationChange)
//   painting of the frame        -> paintEvent
//   activation by a mouse click  -> the window is made with
//       Qt::WindowDoesNotAcceptFocus and shown without activating, so a
//       click never activates it; the click itself, seen by a filter on the
//       form's native window, raises the form and makes the owner's form
//       active when the drop-down form is not.
class THookedForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 122;
    static constexpr int kHeight = 100;

    THookedForm();
    ~THookedForm() override;

    // Makes `child` fill the form (it becomes the form's child).
    void FillWith(QWidget *child);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
