/*
 * Prints the externally defined buildTimestamp string and a newline, then returns zero.
 */
#include <cstdio>

extern const char buildTimestamp[];

int main()
{
    std::puts(buildTimestamp);
    return 0;
}
