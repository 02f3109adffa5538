#include "SimpleQueryDebug.h"

#include "SimpleDatabase.h"
#include "SqlDataSet.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 460;
constexpr int kPanelHeight = 32;
constexpr int kButtonWidth = 120;
constexpr int kGridWidth = 300;
constexpr int kBacktick = 96;

bool IsDateType(TFieldType type)
{
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

// The editor of a date or time row: a time shows and edits as a time of
// day; a date or a date and time as a date and time.
QDateTimeEdit *NewDateEditor(const TSqlParam &param, QWidget *parent)
{
    if (param.DataType() == TFieldType::ftTime) {
        auto *edit = new QTimeEdit(param.Value().toTime(), parent);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return edit;
    }
    auto *edit = new QDateTimeEdit(param.Value().toDateTime(), parent);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return edit;
}

// The value a date or time row holds: a time for a time parameter, a date
// and time for the others.
QVariant DateEditorValue(const QDateTimeEdit &edit, TFieldType type)
{
    return type == TFieldType::ftTime ? QVariant(edit.time()) : QVariant(edit.dateTime());
}

bool IsIntegerType(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftLargeint;
}

// The text a row shows for a parameter: integers as 32-bit integers (a value
// beyond that range cannot be shown, and fails the statement), every other
// value as its text, a null value empty.
QString RowText(const TSqlParam &param)
{
    if (param.IsNull())
        return QString();
    if (IsIntegerType(param.DataType())) {
        bool ok = false;
        const qlonglong value = param.Value().toLongLong(&ok);
        if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            throw ESqlError("The value " + param.AsString() + " of parameter " + param.Name() +
                            " does not fit a 32-bit integer");
        return QString::number(value);
    }
    return param.Value().toString();
}

// A row's text back into its parameter, in the parameter's data type.
void StoreText(TSqlParam &param, const QString &text)
{
    const std::string value = text.toStdString();
    bool ok = true;
    switch (param.DataType()) {
    case TFieldType::ftSmallint: {
        const int number = text.toInt(&ok);
        if (ok && number >= std::numeric_limits<std::int16_t>::min() &&
            number <= std::numeric_limits<std::int16_t>::max())
            param.SetAsSmallInt(static_cast<std::int16_t>(number));
        else
            ok = false;
        break;
    }
    case TFieldType::ftInteger: {
        const int number = text.toInt(&ok);
        if (ok)
            param.SetAsInteger(number);
        break;
    }
    case TFieldType::ftLargeint: {
        const qlonglong number = text.toLongLong(&ok);
        if (ok)
            param.SetAsLargeInt(number);
        break;
    }
    case TFieldType::ftFloat: {
        const double number = text.toDouble(&ok);
        if (ok)
            param.SetValue(number);
        break;
    }
    case TFieldType::ftBoolean:
        ok = text == QLatin1String("true") || text == QLatin1String("false");
        if (ok)
            param.SetValue(text == QLatin1String("true"));
        break;
    case TFieldType::ftMemo:
        param.SetAsMemo(value);
        break;
    default:
        param.SetAsString(value);
        break;
    }
    if (!ok)
        throw ESqlError("'" + value + "' is not a valid value for parameter " + param.Name());
}

} // namespace

TSimpleQueryDebug::TSimpleQueryDebug()
{
    setFont(QApplication::font("QMessageBox"));
    setWindowTitle(QStringLiteral("ДОРВИК Debug"));
    setFixedSize(kWidth, kHeight);
    setSizeGripEnabled(false);
    // Modal to no other window: the statement waits, while the tray icon
    // still takes its clicks (an application-modal window would block them).
    setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    m_memo = new QPlainTextEdit(this);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_memo->setTabChangesFocus(true);
    m_grid = new QTableWidget(0, 2, this);
    m_grid->setFixedWidth(kGridWidth);
    m_grid->horizontalHeader()->setVisible(false);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setTabKeyNavigation(false);
    m_grid->hide();
    top->addWidget(m_memo);
    top->addWidget(m_grid);
    layout->addLayout(top);

    m_panel = new QWidget(this);
    m_panel->setFixedHeight(kPanelHeight);
    auto *buttons = new QHBoxLayout(m_panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch();
    m_closeButton = new QPushButton(QStringLiteral("Затваряне"), m_panel);
    m_exitButton = new QPushButton(QStringLiteral("Изход"), m_panel);
    for (QPushButton *button : {m_closeButton, m_exitButton}) {
        button->setFixedSize(kButtonWidth, kPanelHeight);
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addWidget(m_panel);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_exitButton, &QPushButton::clicked, this, [this] {
        SimpleDebugEnabled = false;
        accept();
    });

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    m_memo->setFocus();
}

void TSimpleQueryDebug::SetStatement(const std::string &text, TSqlParams *params)
{
    m_memo->setPlainText(QString::fromStdString(text));
    m_params = params;
}

void TSimpleQueryDebug::FillParams()
{
    m_grid->hide();
    m_rows.clear();
    if (!m_params)
        return;
    m_grid->setUpdatesEnabled(false);
    m_grid->setRowCount(0);
    m_grid->setEnabled(false);
    struct Restore {
        QTableWidget *grid;
        ~Restore()
        {
            grid->setEnabled(true);
            grid->setUpdatesEnabled(true);
        }
    } restore{m_grid};
    for (int i = 0; i < m_params->Count(); ++i) {
        const TSqlParam &param = (*m_params)[i];
        Row row;
        const int index = m_grid->rowCount();
        m_grid->insertRow(index);
        auto *name = new QTableWidgetItem(QString::fromStdString(param.Name()));
        name->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(index, 0, name);
        if (IsDateType(param.DataType())) {
            row.dateEdit = NewDateEditor(param, m_grid);
            row.dateShown = DateEditorValue(*row.dateEdit, param.DataType());
            m_grid->setCellWidget(index, 1, row.dateEdit);
        } else {
            row.shown = RowText(param);
            m_grid->setItem(index, 1, new QTableWidgetItem(row.shown));
        }
        m_rows.push_back(row);
    }
    m_grid->show();
}

// A date changed in its editor goes back as a date and time, a time as a
// time. A text row still being edited gives what its editor shows.
void TSimpleQueryDebug::StoreParams()
{
    if (!m_params)
        return;
    for (int i = 0; i < m_params->Count() && i < static_cast<int>(m_rows.size()); ++i) {
        TSqlParam &param = (*m_params)[i];
        const Row &row = m_rows[static_cast<size_t>(i)];
        if (row.dateEdit) {
            const QVariant value = DateEditorValue(*row.dateEdit, param.DataType());
            if (value != row.dateShown)
                param.SetValue(value);
            continue;
        }
        CommitEditor(i);
        const QTableWidgetItem *item = m_grid->item(i, 1);
        const QString text = item ? item->text() : QString();
        if (text != row.shown)
            StoreText(param, text);
    }
}

void TSimpleQueryDebug::CommitEditor(int row)
{
    const QModelIndex index = m_grid->model()->index(row, 1);
    if (QWidget *editor = m_grid->indexWidget(index))
        m_grid->itemDelegateForIndex(index)->setModelData(editor, m_grid->model(), index);
}

void TSimpleQueryDebug::done(int result)
{
    // A value that does not fit its parameter is raised once the window's
    // own loop has ended, never through it.
    try {
        StoreParams();
    } catch (...) {
        m_storeError = std::current_exception();
    }
    QDialog::done(result);
}

bool TSimpleQueryDebug::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        SimpleDebugEnabled = false;
        reject();
        return true;
    }
    if (key->text() == QString(QChar(kBacktick))) {
        // The backtick goes on to the control first, then the window closes.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                accept();
        });
    }
    return false;
}

void TSimpleQueryDebug::DebugStatement(std::string &text, TSqlParams *params)
{
    if (!SimpleDebugEnabled)
        return;
    TSimpleQueryDebug window;
    window.SetStatement(text, params);
    window.FillParams();
    qApp->installEventFilter(&window);
    window.exec();
    qApp->removeEventFilter(&window);
    text = window.m_memo->toPlainText().toStdString();
    if (window.m_storeError)
        std::rethrow_exception(window.m_storeError);
}
