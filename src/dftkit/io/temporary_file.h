// The temporary file a whole-file write builds beside its target, which no
// ending of the process leaves behind: a failure removes it, and so does a
// termination signal (SIGTERM, SIGHUP, SIGINT) that comes while it exists.
#pragma once

#include <string>

namespace dft::kit {

/// Creates "NAME.XXXXXX" beside `target` (the name cut so that the whole stays
/// within the system's 255 bytes a name), with the handlers of the three
/// termination signals in place while it lives: a signal removes it and then
/// ends the process as killed by that signal; one the process was started
/// with ignored stays ignored. One at a time. Throws OutputError naming
/// `shownName`: "cannot write out.png: Permission denied".
/// TemporaryFile temporary("run/out.png", "out.png"); temporary.path() == "run/out.png.a1B2c3".
class TemporaryFile {
 public:
  TemporaryFile(const std::string& target, const std::string& shownName);
  /// Removes the file unless it was renamed, and puts the old handlers back;
  /// a signal that came meanwhile then takes its course.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// The open file, for writing; closed by renameOver.
  int descriptor() const { return descriptor_; }
  std::string path() const;

  /// Closes the file and renames it over `target`, a termination signal held
  /// off meanwhile: a signal that came during the write wins, and the target
  /// is then left as it was. Returns 0, or the errno of what failed.
  int closeAndRenameOver(const std::string& target);

 private:
  int descriptor_ = -1;
};

/// Removes the temporary file of the write under way, if there is one, with
/// nothing but unlink: for a handler of a signal that ends the process
/// (SIGABRT's). Does nothing when no temporary exists.
void removeTemporaryFileFromHandler();

/// The name of the temporary file for `target`: the target's name with
/// ".XXXXXX" after it, its own part cut to leave room for the suffix.
/// temporaryPattern("d/a.png") == "d/a.png.XXXXXX"; a 255-byte name keeps 248 of its bytes.
std::string temporaryPattern(const std::string& target);

}  // namespace dft::kit
