#include "recordio/text_unit.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "recordio/console.h"
#include "recordio/file_system.h"
#include "recordio/run_failure.h"
#include "recordio/terminal.h"

namespace dft {
namespace {

constexpr std::size_t NAME_TEXT_LIMIT = 81;
constexpr std::size_t ARGUMENT_LIMIT = 80;
constexpr unsigned char CTRL_Z = 0x1A;
constexpr unsigned char SUPPLIED_LF = '\n';

bool isRunByte(unsigned char byte) { return byte == CTRL_Z || byte == 0; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Where a device name leads on this system.
enum class DeviceKind { None, Console, StandardError, Printer, SerialPort, Null };

struct DeviceName {
  std::string_view name;
  DeviceKind kind;
};

constexpr std::array<DeviceName, 9> DEVICE_NAMES{{
    {"CON", DeviceKind::Console},     {"USER", DeviceKind::Console},    {"ERR", DeviceKind::StandardError},
    {"PRN", DeviceKind::Printer},     {"LPT1", DeviceKind::Printer},    {"COM1", DeviceKind::SerialPort},
    {"AUX", DeviceKind::SerialPort},  {"LINE", DeviceKind::SerialPort}, {"NUL", DeviceKind::Null},
}};

const char* devicePath(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Printer: return "/dev/lp0";
    case DeviceKind::SerialPort: return "/dev/ttyS0";
    case DeviceKind::Null: return "/dev/null";
    default: return nullptr;
  }
}

// A device name is its base (the part before the last point) of 3 or 4
// characters; the extension is dropped from the unit's name.
DeviceKind deviceOf(std::string& name) {
  std::string_view base = name;
  if (auto point = base.rfind('.'); point != std::string_view::npos) base = base.substr(0, point);
  if (base.size() < 3 || base.size() > 4) return DeviceKind::None;
  for (const DeviceName& device : DEVICE_NAMES) {
    if (equalsIgnoringCase(base, device.name)) {
      name.resize(base.size());
      return device.kind;
    }
  }
  return DeviceKind::None;
}

FailureNumber openFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return FailureNumber::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return FailureNumber::AccessRefused;
    case EMFILE:
    case ENFILE: return FailureNumber::NoFreeFile;
    default: return FailureNumber::InvalidRequest;
  }
}

FailureNumber writeFailure(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EBADF:
    case EROFS:
    case EINVAL: return FailureNumber::WriteRefused;
    default: return FailureNumber::DiskFull;
  }
}

}  // namespace

// One numbered connection. A file is read and written through the block
// buffer; a device goes through a terminal channel (the Console's own for "CON").
class TextUnit final : public RecordSource {
 public:
  TextUnit(int number, std::string name) : number_(number), name_(std::move(name)) {}

  int number() const { return number_; }
  const std::string& name() const { return name_; }
  std::string_view sourceName() const override { return name_; }
  bool isDevice() const { return device_ != DeviceKind::None; }
  DeviceKind device() const { return device_; }
  const std::optional<FileIdentity>& identity() const { return identity_; }

  void connectFile(int handle, bool created) {
    handle_ = handle;
    writing_ = created;
    identity_ = fileSystem().identity(handle);
    regular_ = fileSystem().isRegular(handle);
    resetReading();
  }

  void connectDevice(DeviceKind kind, int handle) {
    device_ = kind;
    handle_ = handle;
    if (kind == DeviceKind::Console) return;
    int fd = kind == DeviceKind::StandardError ? STDERR_FILENO : handle;
    ownChannelShared_ = isTerminal(fd);
    ownChannel_ = std::make_unique<ConsoleChannel>(fd, fd, ownChannelShared_, name_);
  }

  void read(std::span<const FreeTarget> targets) {
    if (device_ == DeviceKind::Console) return console().readValues(targets);
    if (ownChannel_) return ownChannel_->readValues(targets, ownChannelShared_);
    readFreeForm(*this, targets);
  }

  void write(std::string_view text) {
    if (device_ == DeviceKind::Console) return console().output().writeRecord(text);
    if (ownChannel_) return ownChannel_->writeRecord(text);
    if (!writing_) startWriting();
    append(text);
    append("\r\n");
  }

  void rewind() {
    if (isDevice()) failStatement(StatementKind::Rewind, FailureNumber::RewindDevice, name_);
    if (writing_) {
      flush(StatementKind::Rewind);
      writing_ = false;
    }
    fileSystem().seek(handle_, 0);
    filePosition_ = 0;
    resetReading();
  }

  void close() {
    if (writing_ && !isDevice()) flush(StatementKind::Close);
    // The standard channels behind "CON" and "ERR" stay open.
    if (handle_ >= 0) fileSystem().close(handle_);
    handle_ = -1;
  }

 protected:
  unsigned char refill() override;

 private:
  void resetReading() {
    blockStart_ = filePosition_;
    blockCount_ = 0;
    textEnded_ = false;
    lfSupplied_ = false;
    lastTextByte_ = SUPPLIED_LF;
    textSeenAt_ = -1;
    setWindow(block_, block_);
  }

  bool readNextBlock();
  bool onlyRunBytesFollow();
  off_t readPosition() const;
  void startWriting();
  void append(std::string_view bytes);
  void flush(StatementKind kind);

  int number_;
  std::string name_;
  DeviceKind device_ = DeviceKind::None;
  int handle_ = -1;
  std::unique_ptr<ConsoleChannel> ownChannel_;
  bool ownChannelShared_ = false;
  std::optional<FileIdentity> identity_;
  bool regular_ = false;
  bool writing_ = false;

  unsigned char block_[UNIT_BLOCK_SIZE];
  off_t filePosition_ = 0;   // where the next block transfer takes place
  off_t blockStart_ = 0;     // file offset of block_[0]
  std::size_t blockCount_ = 0;
  bool textEnded_ = false;   // the file's text ends with the bytes in the block
  bool lfSupplied_ = false;  // the LF after an unterminated last record was handed out
  unsigned char lastTextByte_ = SUPPLIED_LF;
  off_t textSeenAt_ = -1;    // a byte past a run that a look-ahead found to be text
};

// Reads the next block; false at the end of the text.
bool TextUnit::readNextBlock() {
  if (textEnded_) return false;
  FileResult result = fileSystem().readBlock(handle_, block_, UNIT_BLOCK_SIZE);
  if (result.error != 0) failStatement(StatementKind::Read, FailureNumber::ReadError, name_);
  blockStart_ = filePosition_;
  blockCount_ = static_cast<std::size_t>(result.count);
  filePosition_ += result.count;
  if (blockCount_ == 0) return false;

  // A run of Ctrl-Z and NUL that reaches the end of the file is not text;
  // anywhere else it is. A run that ends before a byte an earlier look-ahead
  // saw is followed by text, so a long run costs one look-ahead, not one per block.
  // A device has no end to look for (/dev/zero never ends) and cannot be
  // positioned back: its runs are text.
  std::size_t runStart = blockCount_;
  while (runStart > 0 && isRunByte(block_[runStart - 1])) --runStart;
  if (runStart < blockCount_ && filePosition_ > textSeenAt_ && regular_) {
    bool atEnd = blockCount_ < UNIT_BLOCK_SIZE || onlyRunBytesFollow();
    if (atEnd) {
      blockCount_ = runStart;
      textEnded_ = true;
    }
  }
  return blockCount_ > 0;
}

// Looks past the block for anything but Ctrl-Z and NUL, then returns to where it was.
bool TextUnit::onlyRunBytesFollow() {
  unsigned char ahead[UNIT_BLOCK_SIZE];
  off_t position = filePosition_;
  while (true) {
    FileResult result = fileSystem().readBlock(handle_, ahead, sizeof ahead);
    if (result.error != 0) failStatement(StatementKind::Read, FailureNumber::ReadError, name_);
    if (result.count == 0) break;
    for (long i = 0; i < result.count; ++i) {
      if (!isRunByte(ahead[i])) {
        textSeenAt_ = position + i;
        fileSystem().seek(handle_, filePosition_);
        return false;
      }
    }
    position += result.count;
  }
  fileSystem().seek(handle_, filePosition_);
  return true;
}

unsigned char TextUnit::refill() {
  if (writing_) {
    // Reading after writing goes on from the end of what was written.
    flush(StatementKind::Read);
    writing_ = false;
    resetReading();
  }
  if (!lfSupplied_ && readNextBlock()) {
    lastTextByte_ = block_[blockCount_ - 1];
    setWindow(block_, block_ + blockCount_);
    return nextByte();
  }
  // An unterminated last record is read as if it had its LF.
  if (!lfSupplied_ && lastTextByte_ != '\n') {
    lfSupplied_ = true;
    setWindow(&SUPPLIED_LF, &SUPPLIED_LF + 1);
    return nextByte();
  }
  failStatement(StatementKind::Read, FailureNumber::EndOfFile, name_);
}

// Just after the last byte handed out by the reader.
off_t TextUnit::readPosition() const {
  if (lfSupplied_) return blockStart_ + static_cast<off_t>(blockCount_);
  return blockStart_ + (cursor() - block_);
}

void TextUnit::startWriting() {
  off_t position = readPosition();
  FileResult cut = fileSystem().cut(handle_, position);
  if (cut.error != 0) {
    FailureNumber number = (cut.error == ENOSPC || cut.error == EFBIG) ? FailureNumber::DiskFull : FailureNumber::WriteRefused;
    failStatement(StatementKind::Write, number, name_);
  }
  fileSystem().seek(handle_, position);
  filePosition_ = position;
  blockCount_ = 0;
  setWindow(block_, block_);
  writing_ = true;
}

void TextUnit::append(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t room = UNIT_BLOCK_SIZE - blockCount_;
    std::size_t count = std::min(room, bytes.size());
    std::memcpy(block_ + blockCount_, bytes.data(), count);
    blockCount_ += count;
    bytes.remove_prefix(count);
    if (blockCount_ == UNIT_BLOCK_SIZE) flush(StatementKind::Write);
  }
}

void TextUnit::flush(StatementKind kind) {
  if (blockCount_ == 0) return;
  std::size_t count = blockCount_;
  // The buffer is given up before a failure is reported, so the exit
  // sequence's close does not try it again.
  blockCount_ = 0;
  FileResult result = fileSystem().writeBlock(handle_, block_, count);
  filePosition_ += result.count;
  if (result.error != 0 || static_cast<std::size_t>(result.count) < count)
    failStatement(kind, writeFailure(result.error), name_);
}

namespace {

struct UnitTable {
  std::array<std::unique_ptr<TextUnit>, MAX_UNITS> entries;

  TextUnit* find(int number) {
    for (auto& entry : entries)
      if (entry && entry->number() == number) return entry.get();
    return nullptr;
  }
};

UnitTable unitTable;
std::vector<std::string> commandArguments;
std::size_t nextArgumentIndex = 1;

std::string promptForName(int unitNumber) {
  while (true) {
    std::string prompt = "File name missing or blank - please enter file name\r\nUNIT " + std::to_string(unitNumber) + "? ";
    console().output().writeRaw(prompt);
    std::string answer(trimBlanks(console().readNameLine()));
    if (!answer.empty()) return answer;
  }
}

// A blank name: the next command-line argument, else the user's answer.
std::string resolveFileName(int unitNumber) {
  if (nextArgumentIndex < commandArguments.size()) {
    std::string_view argument = commandArguments[nextArgumentIndex++];
    std::string name(trimBlanks(argument.substr(0, ARGUMENT_LIMIT)));
    if (!name.empty()) return name;
  } else {
    endOpenLine();
  }
  return promptForName(unitNumber);
}

std::string nameFromText(int unitNumber, std::string_view nameText) {
  nameText = nameText.substr(0, NAME_TEXT_LIMIT);
  if (auto nul = nameText.find('\0'); nul != std::string_view::npos) nameText = nameText.substr(0, nul);
  std::string name(trimBlanks(nameText));
  return name.empty() ? resolveFileName(unitNumber) : name;
}

// Refuses a file another unit is connected to, by name or by identity.
void checkNotConnectedElsewhere(int unitNumber, const std::string& name, DeviceKind device) {
  if (device == DeviceKind::Null) return;
  std::optional<FileIdentity> identity = device == DeviceKind::None ? fileSystem().identity(name) : std::nullopt;
  for (auto& entry : unitTable.entries) {
    if (!entry || entry->number() == unitNumber) continue;
    bool sameName = equalsIgnoringCase(entry->name(), name);
    bool sameFile = identity && entry->identity() && *identity == *entry->identity();
    if (sameName || sameFile) failStatement(StatementKind::Open, FailureNumber::NameConnected, name);
  }
}

std::unique_ptr<TextUnit>* freeEntry() {
  for (auto& entry : unitTable.entries)
    if (!entry) return &entry;
  return nullptr;
}

}  // namespace

void setCommandArguments(int argc, char** argv) {
  commandArguments.assign(argv, argv + argc);
  nextArgumentIndex = 1;
}

void openUnit(int unitNumber, std::string_view nameText) {
  std::string name = nameFromText(unitNumber, nameText);
  DeviceKind device = deviceOf(name);
  checkNotConnectedElsewhere(unitNumber, name, device);
  if (TextUnit* connected = unitTable.find(unitNumber)) {
    if (equalsIgnoringCase(connected->name(), name)) return;
    closeUnit(unitNumber);
  }
  std::unique_ptr<TextUnit>* entry = freeEntry();
  if (entry == nullptr) failStatement(StatementKind::Open, FailureNumber::TooManyUnits, name);

  auto unit = std::make_unique<TextUnit>(unitNumber, name);
  const char* path = device == DeviceKind::None ? name.c_str() : devicePath(device);
  if (path == nullptr) {
    unit->connectDevice(device, -1);
  } else {
    FileAccess access;
    bool created = false;
    // A device is taken as existing: a missing one is not created as a file.
    FileResult opened = device == DeviceKind::None ? fileSystem().open(path, access, created)
                                                   : fileSystem().openExisting(path, access);
    if (opened.error != 0) failStatement(StatementKind::Open, openFailure(opened.error), name);
    int handle = static_cast<int>(opened.count);
    if (device == DeviceKind::None) {
      unit->connectFile(handle, created);
    } else {
      unit->connectDevice(device, handle);
    }
  }
  *entry = std::move(unit);
}

void rewindUnit(int unitNumber) {
  if (TextUnit* unit = unitTable.find(unitNumber)) unit->rewind();
}

void closeUnit(int unitNumber) {
  for (auto& entry : unitTable.entries) {
    if (entry && entry->number() == unitNumber) {
      entry->close();
      entry.reset();
      return;
    }
  }
}

void writeUnitRecord(int unitNumber, std::string_view text) { unitTable.find(unitNumber)->write(text); }

void readUnit(int unitNumber, std::span<const FreeTarget> targets) { unitTable.find(unitNumber)->read(targets); }

RecordSource* unitRecordSource(int unitNumber) {
  TextUnit* unit = unitTable.find(unitNumber);
  return unit && !unit->isDevice() ? unit : nullptr;
}

void closeAllUnits() {
  for (auto& entry : unitTable.entries) {
    if (!entry) continue;
    // Taken out of the table first: a unit whose close fails is not closed twice.
    std::unique_ptr<TextUnit> unit = std::move(entry);
    unit->close();
  }
}

std::string_view unitName(int unitNumber) {
  TextUnit* unit = unitTable.find(unitNumber);
  return unit ? std::string_view(unit->name()) : std::string_view();
}

}  // namespace dft
