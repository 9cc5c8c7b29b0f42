/* Process-wide logging. A fixed table holds named levels, each with an echo flag and an optional
   file shared by levels with the same path, and a separate error stream sits beside it. Each call
   holds one recursive mutex around the table and the outputs. A line is formatted into a fixed
   buffer and a leading "<number>:" is split off as data. The redirect callback sees the line
   first. log_reinit and log_close act on the table's files and keep the levels. */
#define _POSIX_C_SOURCE 200809L

#include "logging.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Only the first 64 characters are searched for the colon that ends a data prefix. */
#define LOG_PREFIX_SCAN 64
#define LOG_STAMP_SIZE 32

/* One level. Its file may be shared by several entries with the same path, and only the entry
   marked owner closes it. */
struct log_level {
    char name[LOG_NAME_SIZE];
    char path[LOG_PATH_SIZE];
    int echo;
    FILE* file;
    int owner; /* this entry opened the file and closes it */
};

/* Filled in order by log_addlevel and never shrunk, up to LOG_MAX_LEVELS entries. */
static struct log_level levels[LOG_MAX_LEVELS];
static int levels_num;

static FILE* error_fd;
static int error_display;
static int error_write_log;
/* Kept so log_reinit can reopen the error file under the same path. */
static char error_fname[LOG_PATH_SIZE];

static log_redirect_fn redirect_output;
static log_clock_fn clock_source;

/* Recursive, so that a redirect callback may log again. */
static pthread_mutex_t table_lock;
/* pthread_once creates the mutex exactly once, even when the first log calls from several threads
   race. */
static pthread_once_t table_lock_once = PTHREAD_ONCE_INIT;

static void init_lock(void)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&table_lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

static void lock(void)
{
    pthread_once(&table_lock_once, init_lock);
    pthread_mutex_lock(&table_lock);
}

static void unlock(void)
{
    pthread_mutex_unlock(&table_lock);
}

static int fits(const char* text, size_t size)
{
    /* True when a NUL lies within size bytes, so the text and its end fit the buffer. Example: a
       19-character name fits LOG_NAME_SIZE 20, a 20-character one does not. */
    return memchr(text, '\0', size) != NULL;
}

time_t log_time(void)
{
    log_clock_fn source;
    lock();
    source = clock_source;
    unlock();
    /* Without a clock callback, the system clock is used. */
    return source ? source() : time(NULL);
}

void log_setclock(log_clock_fn clock)
{
    lock();
    clock_source = clock;
    unlock();
}

void utils_unbuff(void)
{
}

/* Cuts an overlong line at a character boundary and ends it with a line end. */
static void cut_line(char* line)
{
    size_t end = LOG_LINE_SIZE - 2;
    /* Steps back over UTF-8 continuation bytes (10xxxxxx) so the line end does not split a
       character. Example: if byte 9998 continues a character, the cut moves back to that
       character's lead byte, which is dropped. */
    while (end > 0 && ((unsigned char)line[end] & 0xC0) == 0x80)
        --end;
    line[end] = '\n';
    line[end + 1] = '\0';
}

static void format_line(char* line, const char* format, va_list args)
{
    /* A null format prints nothing. vsnprintf returns the length it needed, so a result of
       LOG_LINE_SIZE or more means the text was truncated. */
    int length = vsnprintf(line, LOG_LINE_SIZE, format ? format : "", args);
    if (length < 0)
        line[0] = '\0';
    else if (length >= LOG_LINE_SIZE)
        cut_line(line);
}

/* A leading "<number>:" within the first 64 characters hands the number on as data. */
static const char* strip_data(const char* line, int* data)
{
    char prefix[LOG_PREFIX_SCAN];
    size_t i;
    *data = 0;
    /* Example: "42:done" gives data 42 and text "done". "abc:x" has no number, so the line stays
       whole with data 0. strtol stops at trailing characters, so "12abc:x" still gives 12. Only
       the first colon counts. */
    for (i = 0; i < LOG_PREFIX_SCAN && line[i] != '\0'; ++i) {
        if (line[i] == ':') {
            char* end;
            long value;
            memcpy(prefix, line, i);
            prefix[i] = '\0';
            errno = 0;
            value = strtol(prefix, &end, 10);
            if (end == prefix)
                return line;
            /* Out-of-range numbers are clamped to the int range; "99999999999:" gives 2147483647. */
            if (errno == ERANGE || value > 2147483647L || value < -2147483647L - 1)
                value = value < 0 ? -2147483647L - 1 : 2147483647L;
            *data = (int)value;
            return line + i + 1;
        }
    }
    return line;
}

static void format_stamp(time_t when, char* stamp)
{
    struct tm local;
    stamp[0] = '\0';
    /* If the local time cannot be found, the stamp stays empty. */
    if (localtime_r(&when, &local))
        strftime(stamp, LOG_STAMP_SIZE, "%d/%m/%Y %H:%M:%S", &local);
}

/* Formats the line (and the time stamp, for a file) only when some output takes it. */
static int emit_line(const char* level, int stamped, const char* format, va_list args)
{
    char line[LOG_LINE_SIZE];
    char stamp[LOG_STAMP_SIZE];
    const char* text;
    int data;
    /* A null level echoes and writes no file. A named level takes the echo and file of the last
       entry with that name; an unknown name neither echoes nor writes. */
    int echo = level == NULL;
    FILE* file = NULL;
    int result = 0;
    int i;

    lock();
    for (i = 0; level && i < levels_num; ++i) {
        if (strcmp(levels[i].name, level) == 0) {
            echo = levels[i].echo;
            file = levels[i].file;
        }
    }
    /* Returns before reading the arguments when nothing would take the line. */
    if (!redirect_output && !echo && !file) {
        unlock();
        return 0;
    }
    if (file && stamped)
        format_stamp(log_time(), stamp);
    format_line(line, format, args);
    text = strip_data(line, &data);
    if (redirect_output)
        result = redirect_output(level, data, text);
    /* A non-zero result from the callback suppresses only stdout; the file write still happens. */
    if (result == 0 && echo) {
        fputs(text, stdout);
        fflush(stdout);
    }
    if (file) {
        if (stamped)
            fprintf(file, "%s ", stamp);
        fputs(text, file);
        fflush(file);
    }
    /* The lock is held across every output, so lines from different threads do not interleave. */
    unlock();
    return result;
}

int log_write(const char* level, const char* format, ...)
{
    va_list args;
    int result;
    va_start(args, format);
    result = emit_line(level, 1, format, args);
    va_end(args);
    return result;
}

int log_append(const char* level, const char* format, ...)
{
    va_list args;
    int result;
    va_start(args, format);
    result = emit_line(level, 0, format, args);
    va_end(args);
    return result;
}

void log_error(const char* format, ...)
{
    char line[LOG_LINE_SIZE];
    char stamp[LOG_STAMP_SIZE];
    const char* text;
    int data;
    int result = 0;
    va_list args;

    lock();
    if (!redirect_output && !error_display && !error_fd) {
        unlock();
        return;
    }
    if (error_fd)
        format_stamp(log_time(), stamp);
    va_start(args, format);
    format_line(line, format, args);
    va_end(args);
    text = strip_data(line, &data);
    if (redirect_output)
        result = redirect_output("ERROR", data, text);
    if (result == 0 && error_display) {
        fputs(text, stderr);
        fflush(stderr);
    }
    if (error_fd) {
        /* The error file gets "stamp:" with no space, unlike the level files' "stamp ". */
        fprintf(error_fd, "%s:", stamp);
        fputs(text, error_fd);
        fflush(error_fd);
    }
    unlock();
}

static FILE* open_log(const char* path, int append)
{
    FILE* file;
    utils_unbuff();
    file = fopen(path, append ? "a" : "w");
    if (!file) {
        int error = errno;
        /* log_error takes the table lock again; this works because the mutex is recursive and
           callers hold it. */
        log_error("Error opening logfile '%s': %s\n", path, strerror(error));
    }
    return file;
}

int log_addlevel(const char* name, int open, int echo, int append, int reserved, const char* path)
{
    struct log_level* entry;
    FILE* file = NULL;
    int owner = 0;
    int i;
    (void)reserved;

    if (!path)
        path = "";
    if (!name || !fits(name, LOG_NAME_SIZE) || !fits(path, LOG_PATH_SIZE))
        return -1;

    lock();
    if (levels_num >= LOG_MAX_LEVELS) {
        unlock();
        return -1;
    }
    /* A new level takes the file of an earlier level with the same path, without owning it, so
       that file is opened and closed once. */
    for (i = 0; i < levels_num; ++i) {
        if (strcmp(levels[i].path, path) == 0)
            file = levels[i].file;
    }
    if (!file && open) {
        file = open_log(path, append);
        if (!file) {
            unlock();
            return -1;
        }
        /* In append mode a line end comes first, so this run's lines start apart from what the
           file held. */
        if (append) {
            fputs("\n", file);
            fflush(file);
        }
        owner = 1;
    }
    entry = &levels[levels_num++];
    strcpy(entry->name, name);
    strcpy(entry->path, path);
    entry->echo = echo;
    entry->file = file;
    entry->owner = owner;
    unlock();
    return 0;
}

int log_setlevel(const char* name, int echo)
{
    int i;
    if (!name)
        return -1;
    lock();
    for (i = 0; i < levels_num; ++i) {
        if (strcmp(levels[i].name, name) == 0) {
            levels[i].echo = echo;
            unlock();
            return 0;
        }
    }
    unlock();
    return -1;
}

void log_redirect(log_redirect_fn callback)
{
    lock();
    redirect_output = callback;
    unlock();
}

int log_seterror(int write_log, int display, int append, int reserved, const char* path)
{
    FILE* file = NULL;
    (void)reserved;

    if (!path)
        path = "";
    if (!fits(path, LOG_PATH_SIZE))
        return -1;

    lock();
    /* The new file is opened before the old one is closed, so a failure leaves the previous error
       settings unchanged. */
    if (write_log) {
        file = open_log(path, append);
        if (!file) {
            unlock();
            return -1;
        }
    } else {
        utils_unbuff();
    }
    if (error_fd)
        fclose(error_fd);
    error_fd = file;
    error_display = display;
    error_write_log = write_log;
    strcpy(error_fname, path);
    unlock();
    return 0;
}

/* Reopens the file of entry `owner` and hands the new handle (or none) to every entry sharing it. */
static int reopen_level_file(int owner)
{
    FILE* old = levels[owner].file;
    int sharing[LOG_MAX_LEVELS];
    int count = 0;
    FILE* file;
    int i;

    /* Takes the owner, every entry with the same handle and non-owners with the same path, and
       clears their handles so none keeps the closed stream. */
    for (i = 0; i < levels_num; ++i) {
        if (levels[i].file == old || (!levels[i].owner && strcmp(levels[i].path, levels[owner].path) == 0)) {
            sharing[count++] = i;
            levels[i].file = NULL;
        }
    }
    levels[owner].owner = 0;
    fclose(old);
    /* Append mode keeps lines already written; a failure leaves all those entries without a file
       and clears the owner flag. */
    file = open_log(levels[owner].path, 1);
    for (i = 0; i < count; ++i)
        levels[sharing[i]].file = file;
    levels[owner].owner = file != NULL;
    return file ? 0 : -1;
}

int log_reinit(void)
{
    int i;
    lock();
    for (i = 0; i < levels_num; ++i) {
        /* Shared entries are not owners, so each file is reopened once; the first failure stops
           the loop, and later files stay open as they were. */
        if (levels[i].owner && levels[i].file && reopen_level_file(i) != 0) {
            unlock();
            return -1;
        }
    }
    if (error_fd) {
        fclose(error_fd);
        /* Cleared before the reopen, so a failure that open_log reports through log_error does not
           write to the closed stream. */
        error_fd = NULL;
        error_fd = open_log(error_fname, 1);
        if (!error_fd) {
            unlock();
            return -1;
        }
    }
    unlock();
    return 0;
}

int log_close(void)
{
    int i;
    lock();
    for (i = 0; i < levels_num; ++i) {
        /* Only owners close, so a shared file is closed once; the second pass then clears every
           handle. */
        if (levels[i].owner && levels[i].file)
            fclose(levels[i].file);
    }
    for (i = 0; i < levels_num; ++i) {
        levels[i].file = NULL;
        levels[i].owner = 0;
    }
    if (error_fd)
        fclose(error_fd);
    error_fd = NULL;
    unlock();
    return 0;
}
