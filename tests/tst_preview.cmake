# No printing system reachable: the preview must open and show its page without a printer.
set_property(TEST tst_preview APPEND PROPERTY ENVIRONMENT "CUPS_SERVER=127.0.0.1:1")
# Starts preview generations on their worker threads: part of the ThreadSanitizer run.
set_property(TEST tst_preview APPEND PROPERTY LABELS threads)
