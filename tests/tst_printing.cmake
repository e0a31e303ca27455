# Prints to the test scheduler's queues and adds a refusing queue of its own for a while;
# the dialog tests look up queues by position, so the two never run at the same time.
set_tests_properties(tst_printing PROPERTIES RESOURCE_LOCK prelario_cups_queues LABELS cups)
