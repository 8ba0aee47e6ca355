/*
 * Shows the category dictionaries in a table, imports new ones from text files, deletes them and
 * clears learned addresses. An import is a Job shared by the pane and a worker: the worker leaves
 * its progress and result there, and a repeating timer runs poll, which closes the sheet and has
 * finishImport add the record. Edits start from a fresh read of the stored list, since the table's
 * own copy may be behind. A file and its record are kept together: a failed save removes the file,
 * and a failed removal keeps the record.
 */
#include "KQPrefLocalDictViewController.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "KQDictId.h"
#include "KQDictMgr.h"
#include "KQPrefAddressFiles.h"
#include "KQPrefChangeStep.h"
#include "KQPrefImportProgressWindowController.h"
#include "common/KQDictLimits.h"
#include "common/KQPrefKeys.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"

using kq::plat::plist::Dict;
using kq::plat::plist::Value;
namespace files = KQPrefDictFiles;

namespace {

constexpr const char *kFailed = "导入失败！";

// Why a text import failed, as the user can act on it.
std::string causeOf(unsigned code) {
  switch (code) {
    case KQ_DICTMGR_ERR_UTF8:
      return "文件仅支持Unicode编码格式。";
    case KQ_DICTMGR_ERR_UNUSABLE:
      return "文件仅支持Unicode编码格式。\n每行一个词条：词语 拼音 词频";
    case KQ_DICTMGR_ERR_INPUT:
      return "无法读取所选文件。";
    case KQ_DICTMGR_ERR_TOO_LARGE:
      return "文件超过50 MB，无法导入。";
    case KQ_DICTMGR_ERR_OUTPUT:
    case KQ_DICTMGR_ERR_MEMORY:
    case KQ_DICTMGR_ERR_BUILD:
      return "词库文件无法写入。";
    default:
      return "词库无法生成（错误 " + std::to_string(code) + "）。";
  }
}

// Pads with zeros to a fixed width, so month 3 is written as 03.
std::string dateText(const kq::plat::Ymd &d) {
  char text[64];  // room for any long, as g++ checks
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", long(d.year), long(d.month), long(d.day));
  return text;
}

}  // namespace

// One import: what the worker reads and writes, and what it leaves for the
// main thread. The worker holds it as long as it runs.
struct KQPrefLocalDictViewController::Job {
  // Set before the worker starts and only read afterwards, so they need no lock.
  std::string source, output, id, name;
  // Atomic because the worker stores it during the import while poll reads it without the mutex.
  std::atomic<float> share{0};
  // Guards the fields below while the worker may still run. finishImport reads code and count
  // without it, which works because the worker has set done by then and changes neither again.
  std::mutex mutex;
  bool done = false;       // the worker has finished
  bool abandoned = false;  // the pane is gone: the worker removes its file
  unsigned code = KQ_DICTMGR_OK;
  unsigned count = 0;

  void run() {
    _KQ_DICTMGR_IMPORT_OPTIONS options;
    KQDictMgr_DefaultImportOptions(&options);
    // A lambda without captures converts to a plain function pointer; the job reaches it through
    // pContext.
    options.pfnProgress = [](void *context, float part) { static_cast<Job *>(context)->share.store(part); };
    options.pContext = this;
    u32 n = 0;
    const u32 result =
        KQDictMgr_ImportDictByTxtEx(source.c_str(), output.c_str(), KQ_DICT_ID_CATE_IMPORT, &n, &options);
    // Taken only once the import has ended, so poll and the destructor do not wait for the work
    // itself.
    std::lock_guard<std::mutex> lock(mutex);
    code = result;
    count = n;
    done = true;
    // The other half is in the destructor: whichever of the two takes the lock second removes the
    // file, so it goes exactly once.
    if (abandoned) kq::plat::removeFile(output);
  }
};

KQPrefLocalDictViewController::KQPrefLocalDictViewController(KQPrefContext &context)
    : KQPrefController(context, "KQPrefLocalDictViewController"),
      loaclCateDictTableView(addOutlet(KQPrefOutlet::Kind::Table, "loaclCateDictTableView")),
      addCateDictBtn(addOutlet(KQPrefOutlet::Kind::Button, "addCateDictBtn", "addCateDict")),
      deleteCateBtn(addOutlet(KQPrefOutlet::Kind::Button, "deleteCateBtn", "deleteCateDict")),
      clearAddressBtn(addOutlet(KQPrefOutlet::Kind::Button, "clearAddressBtn", "clearAddresses")) {
  addAction("addCateDict", [this] { addCateDict(); });
  addAction("deleteCateDict", [this] { deleteCateDict(); });
  addAction("clearAddresses", [this] { clearAddresses(); });
  deleteCateBtn.enabled = false;
}

KQPrefLocalDictViewController::~KQPrefLocalDictViewController() {
  if (!job_) return;
  // The timer's callback uses this pane, so it has to stop here. The worker is not waited for; its
  // own shared pointer keeps the job alive.
  kq::plat::rt().clock.cancel(pollTimer_);
  files::releaseClock();
  std::lock_guard<std::mutex> lock(job_->mutex);
  job_->abandoned = true;
  if (job_->done) kq::plat::removeFile(job_->output);
}

void KQPrefLocalDictViewController::updateView() {
  if (!context().changeStep.store()) return;
  _localCateDictItemArray = files::recordsOf(context().changeStep.value(KQPrefKey::CateDict));
  // Checks the old row number against the new list, so a selection past the end is dropped.
  select(loaclCateDictTableView.selection);
  changed();
}

std::string KQPrefLocalDictViewController::objectValue(const std::string &column, int row) const {
  if (row < 0 || row >= numberOfRowsInTableView()) return {};
  const Dict &d = _localCateDictItemArray[size_t(row)];
  if (column == kNameColumn) return files::textOf(d, "Name");
  if (column == kTypeColumn) return files::textOf(d, "Type");
  if (column == kCountColumn) return files::textOf(d, "Count");
  if (column == kDateColumn) return files::textOf(d, "Date");
  return {};
}

void KQPrefLocalDictViewController::tableViewSelectionDidChange(int selectedRow) { select(selectedRow); }

// Keeps the delete button in step with the selection. A row outside the table counts as none: with
// 3 rows, 2 is kept and 3 becomes -1.
void KQPrefLocalDictViewController::select(int row) {
  loaclCateDictTableView.selection = row >= 0 && row < numberOfRowsInTableView() ? row : -1;
  deleteCateBtn.enabled = loaclCateDictTableView.selection >= 0;
}

void KQPrefLocalDictViewController::importFailed(unsigned code) { alert(kFailed, causeOf(code)); }

void KQPrefLocalDictViewController::addCateDict() {
  // One import at a time; job_ stays set until poll takes it.
  if (job_) return;
  kq::plat::FilePanel panel;
  panel.title = "导入分类词库";
  panel.types = {"txt"};
  panel.parent = window();
  const std::optional<std::string> source = kq::plat::rt().panels.openFile(panel);
  if (!source) return;
  KQPrefChangeStep &step = context().changeStep;
  // Without a store nothing could ever list it.
  if (!step.store()) return;
  files::Records fresh = files::recordsOf(step.value(KQPrefKey::CateDict));
  if (int(fresh.size()) >= KQDictLimits::kCategoryMax) {
    alert(kFailed, "最多可使用" + std::to_string(KQDictLimits::kCategoryMax) + "个分类词库");
    return;
  }
  const std::string folder = files::cateFolder();
  if (!files::makePrivateFolder(folder)) {
    importFailed(KQ_DICTMGR_ERR_OUTPUT);
    return;
  }
  auto job = std::make_shared<Job>();
  job->source = *source;
  job->id = files::newId(folder, fresh, draw_);
  job->output = folder + "/" + job->id + ".mvdic";
  job->name = files::stemOf(*source);
  kq::plat::Clock &clock = kq::plat::rt().clock;
  // Without timers poll would not run, so the import is done in place, with no sheet, and finished
  // directly.
  if (!clock.firesTimers()) {
    job->run();
    finishImport(*job);
    return;
  }
  job_ = job;
  addCateDictBtn.enabled = false;
  // Matched by one releaseClock, either in poll when the import ends or in the destructor if the
  // pane goes first.
  files::holdClock();
  kq::plat::spawn("cate-import", [job] { job->run(); });
  pollTimer_ = clock.schedule(kPollSecs, true, [this] { poll(); });
  KQPrefImportProgressWindowController sheet(context(), job->name);
  // Points to a local object, so it is cleared as soon as beginSheet returns; poll tests it before
  // use.
  progress_ = &sheet;
  // Closing the sheet early only hides it: the poll still ends the import.
  beginSheet(sheet);
  progress_ = nullptr;
}

void KQPrefLocalDictViewController::poll() {
  if (!job_) return;
  if (progress_) progress_->setProgress(job_->share.load());
  {
    std::lock_guard<std::mutex> lock(job_->mutex);
    if (!job_->done) return;
  }
  kq::plat::rt().clock.cancel(pollTimer_);
  pollTimer_ = 0;
  files::releaseClock();
  // Emptying job_ lets a new import start and leaves the destructor nothing to give up. The local
  // pointer keeps the job alive through finishImport.
  const std::shared_ptr<Job> job = std::move(job_);
  addCateDictBtn.enabled = true;
  // The bar is full before the record is added.
  if (progress_) {
    progress_->setProgress(1);
    progress_->endSheet(1);
  }
  finishImport(*job);
  changed();
}

// Expects a job whose worker is done. A failed import adds no record, and without a store the new
// file is removed, as no record could point to it.
void KQPrefLocalDictViewController::finishImport(const Job &job) {
  if (job.code != KQ_DICTMGR_OK) {
    importFailed(job.code);
    return;
  }
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) {
    kq::plat::removeFile(job.output);
    return;
  }
  // Read again after the import: the online pane may have installed one.
  files::Records fresh = files::recordsOf(step.value(KQPrefKey::CateDict));
  fresh.push_back(Dict{{files::kGUID, Value(job.id)},
                       {files::kName, Value(job.name)},
                       {"Type", Value("--")},
                       {"Count", Value(std::to_string(job.count))},
                       {"Date", Value(dateText(kq::plat::rt().clock.localDay(kq::plat::rt().clock.now())))},
                       {"Version", Value("1")}});
  if (!step.apply(KQPrefKey::CateDict, files::arrayOf(fresh), window())) {
    step.drop(KQPrefKey::CateDict);
    kq::plat::removeFile(job.output);
    alert(kFailed, "词库记录无法保存，导入的文件已删除。");
    return;
  }
  _localCateDictItemArray = std::move(fresh);
  // The new record was appended, so the last row is the one to select.
  select(numberOfRowsInTableView() - 1);
}

void KQPrefLocalDictViewController::deleteCateDict() {
  const int row = loaclCateDictTableView.selection;
  if (row < 0 || row >= numberOfRowsInTableView()) return;
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) return;
  const Dict gone = _localCateDictItemArray[size_t(row)];
  const std::string guid = files::textOf(gone, files::kGUID);
  files::Records fresh = files::recordsOf(step.value(KQPrefKey::CateDict));
  int at = -1;
  for (size_t i = 0; i < fresh.size() && at < 0; ++i) {
    // The whole record is compared first, so the selected one is found even if two share a GUID.
    // The GUID search below is for a record that changed after the table was filled.
    if (fresh[i] == gone) at = int(i);
  }
  if (at < 0) at = files::indexOfGUID(fresh, guid);
  // A GUID that is no plain name names no file of ours: only its record goes.
  // A file that will not go keeps its record, so nothing is left unlisted.
  if (const auto file = files::fileFor(files::cateFolder(), guid); file && !kq::plat::removeFile(*file)) {
    alert("无法删除词库", "文件 " + *file + " 无法删除，词库保留。");
    return;
  }
  // A record no longer in the stored list needs no write; the table just takes over the fresh
  // list.
  if (at >= 0) {
    fresh.erase(fresh.begin() + at);
    step.apply(KQPrefKey::CateDict, files::arrayOf(fresh), window());
  }
  _localCateDictItemArray = std::move(fresh);
  const int rows = numberOfRowsInTableView();
  // Selects the record that moved into the gap, or the new last row: deleting row 2 of rows 0 to 2
  // selects row 1.
  select(rows == 0 ? -1 : std::min(row, rows - 1));
}

void KQPrefLocalDictViewController::clearAddresses() {
  kq::plat::Alert question;
  question.message = kClearQuestion;
  question.informative = "清除后将不可恢复！";
  question.defaultButton = "确认";
  question.alternateButton = "取消";
  question.icon = "KQInput";
  question.parent = window();
  // Nothing is cleared unless the default button was chosen.
  if (kq::plat::rt().panels.alert(question) != kq::plat::kAlertDefault) return;
  const kq::plat::Paths &paths = kq::plat::rt().paths;
  const std::vector<KQPrefAddressFiles::Failure> failures =
      KQPrefAddressFiles::clearLearned(paths.dict(), paths.temp());
  // A single failure does not hold back the notice; with two or more, none is posted.
  if (failures.size() < 2) context().changeStep.post(kKQPrefFlagDicts, window());
  if (failures.empty()) return;
  std::string why;
  for (const KQPrefAddressFiles::Failure &f : failures) why += (why.empty() ? "" : "\n") + f.path + "：" + f.why;
  alert(kClearFailed, why);
}
