# Run by the tsan preset, which selects this label.
set_tests_properties(tst_generation PROPERTIES LABELS threads)
# No printing system reachable: the same path on every machine.
set_property(TEST tst_generation APPEND PROPERTY ENVIRONMENT "CUPS_SERVER=127.0.0.1:1")
# Qt is not built with ThreadSanitizer: its own locks and atomic reference counts are invisible,
# and only the C library calls it makes (malloc, memcpy, pthread_cond_*) are seen. Its thread
# pool (scroll bars are painted in parallel stripes) and its font engines then show up as races
# between Qt's own threads. Treat Qt as the uninstrumented library it is; races in the
# program's own code are still reported.
set_property(TEST tst_generation APPEND PROPERTY ENVIRONMENT
    "TSAN_OPTIONS=ignore_noninstrumented_modules=1")
