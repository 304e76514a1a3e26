/*
 * Backs Dialogs with one static DialogHooks record. Each dialog function first records what it was
 * asked for. If a test stored a next answer of that kind, it takes that answer, clearing it, and
 * returns without showing anything; otherwise it builds and runs the real Qt dialog. A stored
 * answer serves one dialog only. The open and save dialogs draw on the same file-name slot.
 */
#include "app/dialogs.h"

#include <QAbstractButton>
#include <optional>

namespace tollenby {

namespace {

// Three one-shot answers, for file, directory and message dialogs, plus the last request of each
// kind. messageCount counts Message and Question calls together, whether shown or answered by a
// hook.
struct DialogHooks {
    std::optional<QString> nextFileName;
    std::optional<QString> nextDirectory;
    std::optional<QMessageBox::StandardButton> nextAnswer;
    Dialogs::FileRequest lastFile;
    Dialogs::DirectoryRequest lastDirectory;
    QString lastMessage;
    int messageCount = 0;
};

// Touched on the GUI thread only.
DialogHooks& Hooks() {
    static DialogHooks hooks;
    return hooks;
}

// Moves the answer out and resets the slot so it is used once. A moved-from optional would
// otherwise stay engaged with an emptied value.
template <typename T>
std::optional<T> Take(std::optional<T>& slot) {
    std::optional<T> taken = std::move(slot);
    slot.reset();
    return taken;
}

}  // namespace

void Dialogs::setNextFileName(const QString& fileName) {
    Hooks().nextFileName = fileName;
}

void Dialogs::setNextDirectory(const QString& directory) {
    Hooks().nextDirectory = directory;
}

void Dialogs::setNextAnswer(QMessageBox::StandardButton answer) {
    Hooks().nextAnswer = answer;
}

// Clears only the pending answers; the recorded requests, last message and count stay.
void Dialogs::clearNextAnswers() {
    Hooks().nextFileName.reset();
    Hooks().nextDirectory.reset();
    Hooks().nextAnswer.reset();
}

Dialogs::FileRequest Dialogs::lastFileRequest() {
    return Hooks().lastFile;
}

Dialogs::DirectoryRequest Dialogs::lastDirectoryRequest() {
    return Hooks().lastDirectory;
}

QString Dialogs::lastMessage() {
    return Hooks().lastMessage;
}

int Dialogs::messageCount() {
    return Hooks().messageCount;
}

QString Dialogs::OpenFileName(QWidget* parent, const QString& title, const QString& nameFilter,
                              const QString& defaultSuffix) {
    // Recorded before the hook is consulted, so a test sees the request even when it answers it.
    // Open dialogs leave startDirectory empty.
    Hooks().lastFile = {title, nameFilter, defaultSuffix, {}};
    if (auto answer = Take(Hooks().nextFileName)) return *answer;

    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter);
    dialog.setDefaultSuffix(defaultSuffix);
    // Rejection or an empty selection gives an empty string, the Cancel answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString Dialogs::SaveFileName(QWidget* parent, const QString& title, const QString& startDirectory,
                              const QString& nameFilter, QString* selectedFilter) {
    Hooks().lastFile = {title, nameFilter, {}, startDirectory};
    // With a hook answer, selectedFilter gets the first entry. For example, "Sheet (*.xls);;Text
    // (*.csv)" gives "Sheet (*.xls)".
    const QStringList filters = nameFilter.split(QStringLiteral(";;"));
    if (auto answer = Take(Hooks().nextFileName)) {
        if (selectedFilter) *selectedFilter = filters.constFirst();
        return *answer;
    }

    QFileDialog dialog(parent, title, startDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

QString Dialogs::ExistingDirectory(QWidget* parent, const QString& title, const QString& startDirectory,
                                   QFileDialog::Options options) {
    Hooks().lastDirectory = {title, startDirectory, options};
    if (auto answer = Take(Hooks().nextDirectory)) return *answer;
    return QFileDialog::getExistingDirectory(parent, title, startDirectory, options);
}

QMessageBox::StandardButton Dialogs::Message(const QString& text) {
    Hooks().lastMessage = text;
    ++Hooks().messageCount;
    if (auto answer = Take(Hooks().nextAnswer)) return *answer;

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Always Ok when shown, since the box has no other button.
    return QMessageBox::Ok;
}

QMessageBox::StandardButton Dialogs::Question(const QString& text) {
    Hooks().lastMessage = text;
    ++Hooks().messageCount;
    if (auto answer = Take(Hooks().nextAnswer)) return *answer;

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), text, QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Anything but a click on 是, including Escape or closing the box, answers No.
    return box.clickedButton() == box.button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::No;
}

}  // namespace tollenby
