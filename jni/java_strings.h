#pragma once

#include <jni.h>

#include <string>

namespace corvassa {

// Java strings as the library takes them, for every native method of the
// project's Java classes.

// The device text: the modified UTF-8 bytes of a Java string, copied (only
// "Pad" in it matters; every other character passes along as it is). A null
// reference gives the empty text (ok stays true); a failed conversion (an
// exception is then pending) sets ok to false.
std::string copy_device_text(JNIEnv* env, jstring text, bool& ok);

// The path as the file system names it: the standard UTF-8 form of the Java
// string (GetStringUTFChars would give the VM's modified UTF-8, in which a
// character outside the BMP is two three-byte halves and names another file).
// Text that names no file (an unpaired surrogate, U+0000, PATH_MAX or more
// characters) and a null reference give the empty path, which opens nothing.
// ok is false when the characters could not be had (an exception is then
// pending). The length is looked at first, so a huge string is never copied
// under the class lock: every character takes at least one byte of UTF-8,
// and the kernel refuses a path of PATH_MAX bytes or more.
std::string copy_path(JNIEnv* env, jstring text, bool& ok);

}  // namespace corvassa
