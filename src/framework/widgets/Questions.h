#pragma once
#include "Messages.h"

namespace vt::ui {

// A question whose Yes throws work away (a ticket, a record, files): Enter and Esc give No,
// only Y or a click on "是" says Yes. Every box of Messages.h answers a question to Y and N
// and keeps what a scanner types while it is up for the field behind it.
bool askDestructive(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));

// What Enter would have answered to the last question asked (Yes, or No for a destructive
// one); window tests check the defaults of the questions with it.
Answer lastQuestionDefault();

// The caption with an access key: "商品类型" -> "商品类型(&S)", the first pinyin initial of its
// characters that `used` does not hold yet, else the first free letter or digit; the key is
// added to `used`. A caption that has one already keeps it. One `used` per menu keeps them unique.
QString WithAccessKey(const QString &caption, QString &used);

} // namespace vt::ui
