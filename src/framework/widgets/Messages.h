#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vt::ui {

enum class Answer { Ok, Yes, No, Cancel };

// Every window shows its message boxes through these calls. With a hook set (window
// tests), no box appears: the hook sees icon, caption and text and its answer is used.
// Without one, a modal QMessageBox with Chinese buttons ("确定", "取消", "是", "否").
using MessageHook = std::function<Answer(QMessageBox::Icon icon, const QString &caption, const QString &text)>;
void setMessageHook(MessageHook hook);   // an empty hook restores the real boxes
bool hasMessageHook();

// The box the calls above show (without a hook): Chinese buttons, wide enough for its caption.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);

void showError(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("错误"));
void showWarning(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("警告"));
void showInfo(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));
// True on "是" (Yes); false on "否" or when the box is closed.
bool askYesNo(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));
// True on "确定" (Ok); false on "取消" or when the box is closed.
bool askOkCancel(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));

// For window tests: records every box; questions (askYesNo/askOkCancel) are answered from
// a queue, or with the default answer when the queue is empty; error/warning/info boxes
// take Answer::Ok without touching the queue. Restores the previous hook when it goes out
// of scope. askYesNo() is true only for Answer::Yes, askOkCancel() only for Answer::Ok.
class MessageRecorder {
public:
    struct Entry {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
    };
    explicit MessageRecorder(Answer defaultAnswer = Answer::Yes);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void queue(Answer a) { m_answers.push_back(a); }
    std::size_t count() const { return m_entries.size(); }
    const std::vector<Entry> &entries() const { return m_entries; }
    QString lastText() const { return m_entries.empty() ? QString() : m_entries.back().text; }
    void clear() { m_entries.clear(); }

private:
    Answer m_default;
    std::vector<Answer> m_answers;
    std::vector<Entry> m_entries;
    MessageHook m_previous;
};

} // namespace vt::ui
