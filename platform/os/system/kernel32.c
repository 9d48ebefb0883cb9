/* Stand-in for the system's kernel library: it carries the version record from which the module
   reads the system's version. */
__attribute__((visibility("default"))) int tav_kernel32_present(void)
{
    return 1;
}
