#pragma once

// Qt's messages (warnings of Qt itself, of the string lookup on the
// progress thread, of the display connection) are written by Qt's own
// handler, but under the framework's standard-error lock: while a library
// call of the framework has standard error pointed at its log, a message of
// another thread waits and then reaches the real standard error. Idempotent.
void serializeQtMessages();
