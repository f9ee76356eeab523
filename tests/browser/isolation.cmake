# The page made cross-origin isolated by its own service worker on a host that sends no headers:
# the worker's answers under Node, the page's first and later visits, hard reloads, its
# one-thread reasons and its file message in every engine (WebKitGTK with and without
# JavaScriptCore's shared memory).
add_test(NAME web_isolation_worker
    COMMAND ${HOLBRIX_NODE} ${PROJECT_SOURCE_DIR}/tests/web/isolation_worker_test.mjs ${HOLBRIX_SITE_DIR})
set_tests_properties(web_isolation_worker PROPERTIES TIMEOUT 60)

foreach(engine IN LISTS engines)
    browser_test(browser_isolation_${engine} page_isolation_test.mjs 180 ${engine_${engine}} ${HOLBRIX_SITE_DIR})
endforeach()
