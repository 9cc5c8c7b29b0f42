#pragma once

#include <QByteArray>
#include <QString>

class QApplication;
class QTranslator;

// The program's entry: prepares the process-wide Qt state, shows the main window and runs the
// event loop. Returns the exit status; when the transport library cannot start, no window is
// shown, the reason goes to standard error and the status is non-zero.
int runApplication(int& argc, char** argv);

// Registers the resource file, loads and installs the translator, sets the style, the style sheet
// and the names under which every settings object reads and writes.
void prepareApplication(QApplication& application, QTranslator& translator);

// <program folder>/data/res.dat
QString resourceFilePath();
// "_" and the system locale's name, looked up in the working directory.
QString translationBaseName();
// Latin-1 text up to the first NUL byte.
QString styleSheetFromBytes(const QByteArray& bytes);
