// The drop-down form: a borderless stay-on-top window that holds one list,
// never takes the activation from the owner's form, and says when it loses
// the activation, which closes the owner's drop-down.
#pragma once

#include <QWidget>

// The form's own window procedure of the Windows program, served here by
// event handlers:
//   WM_ACTIVATE       -> changeEvent(QEvent::ActivationChange); the owner's
//                        parent form is told to draw itself active or not
//                        (TDropDownOwner::ShowParentFormActive) where
//                        WM_NCACTIVATE was sent to it; losing the
//                        activation raises Deactivated
//   WM_PAINT          -> paintEvent
//   WM_MOUSEACTIVATE  -> the window is made with Qt::WindowDoesNotAcceptFocus
//                        and shown without activating, so a click never
//                        activates it (MA_NOACTIVATE); the click itself, seen
//                        by a filter on the form's native window, raises the
//                        form and makes the owner's form active when the
//                        drop-down form is not.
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

signals:
    // The form lost the activation; the owner's parent form has been told
    // to draw itself inactive when it was not drawn so already.
    void Deactivated();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
