#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtMessageHandler>
#include <QString>

// The launch log: standard output and standard error of the program appended to
// <data home>/Vorn/Vorn.log, each launch starting with two line feeds, a line of 62 equals signs
// and "NEW LAUNCH (<UTC date>)". Nothing prunes or rotates the file.
namespace LaunchLog {

// <data home>/Vorn/Vorn.log.
QString path();

// One logged line: "<local date and time with milliseconds> <process>[<pid>] <message>\n".
QByteArray logLine(const QString &message, const QDateTime &now = QDateTime::currentDateTime());

// "NEW LAUNCH (yyyy-MM-dd HH:mm:ss +0000)" for `now` in UTC.
QString newLaunchMessage(const QDateTime &now);

// What a launch appends: "\n\n", then the logged line of 62 '=' and the logged NEW LAUNCH line.
QByteArray launchHeader(const QDateTime &now = QDateTime::currentDateTime());

// Creates the log's folder when missing (a failure is ignored), reopens standard error and then
// standard output on the log file in append mode and writes the launch header. False when the file
// could not be opened (the streams then stay where they were).
bool start();

// The logged line of a Qt message: logLine of the message, with "Warning: ", "Critical: " or
// "Fatal: " in front for those kinds (debug and info messages stand as they are).
QByteArray messageLine(QtMsgType type, const QString &message, const QDateTime &now = QDateTime::currentDateTime());

// Sends every Qt message (qDebug, qWarning, ... of the program and of Qt itself) to standard error
// as a messageLine, so that after start() it lands in the log.
void installMessageHandler();

} // namespace LaunchLog
