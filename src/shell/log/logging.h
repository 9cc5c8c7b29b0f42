/* Logging back end: named levels that echo to standard output and/or append to a file,
 * an optional redirect callback that sees every line first, and an error log. */
#ifndef TQ70_LOGGING_H
#define TQ70_LOGGING_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LOG_MAX_LEVELS 25
#define LOG_NAME_SIZE 20   /* level name: at most 19 characters */
#define LOG_PATH_SIZE 256  /* file path: at most 255 characters */
#define LOG_LINE_SIZE 10000

#if defined(__GNUC__)
#define LOG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define LOG_PRINTF(fmt, args)
#endif

/* Sees every line before the outputs; a non-zero result suppresses the echo to stdout/stderr.
 * `data` is the number of a leading "<number>:" prefix (0 without one), `text` the rest. */
typedef int (*log_redirect_fn)(const char* level, int data, const char* text);
/* Source of the time stamps (time(NULL) when none is set). */
typedef time_t (*log_clock_fn)(void);

/* Writes one line: time stamp and text to the level's file, text to stdout when the level echoes. */
int log_write(const char* level, const char* format, ...) LOG_PRINTF(2, 3);
/* As log_write, but the file receives the text without a time stamp. */
int log_append(const char* level, const char* format, ...) LOG_PRINTF(2, 3);
/* Writes one line to the callback (as "ERROR"), stderr (when displayed) and the error file. */
void log_error(const char* format, ...) LOG_PRINTF(1, 2);

/* Adds a level; a path already used by another level shares its file. 0, or -1 when the name or
 * path is too long, the table is full or the file cannot be opened. `reserved` is not read. */
int log_addlevel(const char* name, int open, int echo, int append, int reserved, const char* path);
/* Sets the echo flag of the first level with that name; 0, or -1 when there is none. */
int log_setlevel(const char* name, int echo);
/* Installs the redirect callback; null removes it. */
void log_redirect(log_redirect_fn callback);
/* Sets up the error log; 0, or -1 (settings unchanged) when the path is too long or cannot be opened. */
int log_seterror(int write_log, int display, int append, int reserved, const char* path);
/* Closes and reopens every log file in append mode; 0, or -1 at the first file that cannot be
 * reopened (that file's levels then write no file). */
int log_reinit(void);
/* Closes every log file; the levels stay and write no file. Always 0. */
int log_close(void);

/* Replaces the time source of the stamps; null restores the system clock. */
void log_setclock(log_clock_fn clock);
/* The current time as the time stamps see it. */
time_t log_time(void);

/* Platform hook called before a log file is opened; nothing to do here. */
void utils_unbuff(void);

#ifdef __cplusplus
}
#endif

#endif
