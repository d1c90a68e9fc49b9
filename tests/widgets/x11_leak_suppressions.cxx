// Fontconfig keeps its caches until the process ends and X11's libraries
// hold a few allocations for the life of the display; neither is ours to
// free, so the leak checker is told to ignore them.  Only allocations whose
// stack passes through these libraries are ignored.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libX11.so\n"
           "leak:libXft.so\n"
           "leak:libxcb.so\n"
           "leak:libfreetype.so\n";
}
