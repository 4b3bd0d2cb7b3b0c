#include "vexa/features/markdown_viewer/bloc/markdown_viewer_bloc.h"

#include <QFileInfo>

namespace vexa {

// Reads the file on a worker and applies the result only while it is still wanted.
class MarkdownViewerRead : public FeatureEvent<MarkdownViewerData> {
 public:
  MarkdownViewerRead(int serial, QString path) : serial_(serial), path_(std::move(path)) {}

  QCoro::AsyncGenerator<FeatureState<MarkdownViewerData>> applyAsync(FeatureBloc<MarkdownViewerData>& base) override {
    auto& bloc = static_cast<MarkdownViewerBloc&>(base);
    auto result = std::make_shared<MarkdownFileRead>();
    bool failed = false;
    try {
      if (bloc.reader_) {
        *result = co_await bloc.reader_(path_);
      } else {
        // In two steps: the first rows are on screen while the whole text is highlighted.
        MarkdownFileTextRead read = co_await MarkdownFiles::readText(path_);
        if (auto* refusal = std::get_if<MarkdownFileRefused>(&read)) {
          *result = std::move(*refusal);
        } else {
          auto& text = std::get<MarkdownFileText>(read);
          if (wanted(bloc)) {
            MarkdownViewerData early = bloc.data();
            early.early = std::make_shared<const CodeRows>(std::move(text.first));
            FeatureState<MarkdownViewerData> state = bloc.state().copyWithoutError(std::move(early));
            co_yield state;
          }
          *result = co_await MarkdownFiles::show(path_, text.text, text.bytes);
        }
      }
    } catch (...) {
      failed = true;
    }
    if (failed) {
      MarkdownFileRefused refused;
      refused.reason = QStringLiteral("vexa could not read this file.");
      *result = std::move(refused);
    }
    if (!wanted(bloc)) co_return;
    MarkdownViewerData next = bloc.data();
    next.read = std::move(result);
    next.early.reset();
    next.loading = false;
    FeatureState<MarkdownViewerData> state = bloc.state().copyWithoutError(std::move(next));
    co_yield state;
  }

 private:
  // Whether this read is still the one the viewer waits for.
  bool wanted(const MarkdownViewerBloc& bloc) const {
    return !bloc.isClosed() && !bloc.isClosing() && serial_ == bloc.readSerial_ && bloc.data().path == path_;
  }

  int serial_;
  QString path_;
};

namespace {

QString folderOf(const QString& path) {
  qsizetype cut = -1;
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    if (path[i] == u'/' || path[i] == u'\\') {
      cut = i;
      break;
    }
  }
  if (cut < 0) return QString();
  if (cut == 0) return path.left(1);
  return path.left(cut);
}

}  // namespace

MarkdownViewerBloc::MarkdownViewerBloc(MarkdownViewerInputs inputs, Reader reader, QObject* parent)
    : FeatureBloc<MarkdownViewerData>(std::nullopt, VXEventConcurrency::restartable, parent),
      folder_(std::move(inputs.folder)),
      reader_(std::move(reader)) {
  MarkdownViewerData data;
  data.path = inputs.path;
  data.view = viewOf(inputs.path, inputs.line, inputs.view);
  data.target = targetOf(inputs.path, 0, inputs.anchor, inputs.line);
  update(std::move(data));
}

MarkdownView MarkdownViewerBloc::viewOf(const QString& path, std::optional<int> line,
                                        std::optional<MarkdownView> view) {
  if (!isMarkdownPath(path)) return MarkdownView::code;
  if (view) return *view;
  return line ? MarkdownView::code : MarkdownView::preview;
}

std::optional<MarkdownTarget> MarkdownViewerBloc::targetOf(const QString& path, int serial,
                                                           std::optional<QString> anchor, std::optional<int> line) {
  if (!isMarkdownPath(path)) anchor.reset();
  if (!line && !anchor) return std::nullopt;
  return MarkdownTarget{serial, line, std::move(anchor)};
}

void MarkdownViewerBloc::load() {
  if (isClosed() || isClosing()) return;
  const int serial = ++readSerial_;
  MarkdownViewerData next = data();
  next.loading = true;
  update(std::move(next));
  add(MarkdownViewerRead(serial, data().path));
}

void MarkdownViewerBloc::show(MarkdownView view) {
  const MarkdownViewerData& current = data();
  if (current.view == view || viewOf(current.path, std::nullopt, view) != view) return;
  MarkdownViewerData next = current;
  next.view = view;
  next.target.reset();
  // Copied, not moved: g++ 12 warns falsely about moving the cleared target.
  update(std::make_shared<const MarkdownViewerData>(next));
}

void MarkdownViewerBloc::jump(std::optional<QString> anchor, std::optional<int> line) {
  const int serial = ++targetSerial_;
  std::optional<MarkdownTarget> target = targetOf(data().path, serial, std::move(anchor), line);
  if (!target) return;
  MarkdownViewerData next = data();
  next.view = line ? MarkdownView::code : MarkdownView::preview;
  next.target = std::move(target);
  update(std::move(next));
}

void MarkdownViewerBloc::open(const QString& path, std::optional<int> line, std::optional<QString> anchor) {
  const MarkdownViewerData& current = data();
  if (path == current.path) {
    jump(std::move(anchor), line);
    return;
  }
  QList<MarkdownHistoryEntry> history = current.back;
  history.append(MarkdownHistoryEntry{current.path, current.view});
  if (history.size() > MarkdownViewerData::kMaxHistory) {
    history.remove(0, history.size() - MarkdownViewerData::kMaxHistory);
  }
  const int serial = ++targetSerial_;
  MarkdownViewerData next = current;
  next.path = path;
  next.view = viewOf(path, line, std::nullopt);
  next.read.reset();
  next.early.reset();
  next.loading = true;
  next.openingWindow = false;
  next.back = std::move(history);
  next.target = targetOf(path, serial, std::move(anchor), line);
  update(std::move(next));
  load();
}

void MarkdownViewerBloc::back() {
  const MarkdownViewerData& current = data();
  if (current.back.isEmpty()) return;
  MarkdownViewerData next = current;
  next.path = current.back.last().path;
  next.view = current.back.last().view;
  next.back = current.back.mid(0, current.back.size() - 1);
  next.read.reset();
  next.early.reset();
  next.loading = true;
  next.openingWindow = false;
  next.target.reset();
  update(std::move(next));
  load();
}

MarkdownFollow MarkdownViewerBloc::follow(const MdPathLink& link) {
  if (link.path.isEmpty()) {
    jump(link.anchor, std::nullopt);
    return MarkdownFollowed{};
  }
  QStringList places;
  if (const auto beside = link.localPath(folderOf(data().path))) places.append(*beside);
  if (folder_ && !folder_->isEmpty()) {
    if (const auto below = link.localPath(*folder_); below && !places.contains(*below)) places.append(*below);
  }
  if (places.isEmpty()) return MarkdownFollowMissing{};
  QString found;
  for (const QString& place : places) {
    if (QFileInfo::exists(place)) {
      found = place;
      break;
    }
  }
  if (found.isEmpty()) return MarkdownFollowMissing{places.first()};
  const QFileInfo info(found);
  if (info.isFile() && isMarkdownPath(found)) {
    open(found, link.line, link.anchor);
    return MarkdownFollowed{};
  }
  return MarkdownFollowReveal{found, link.line};
}

void MarkdownViewerBloc::setOpeningWindow(bool opening) {
  if (data().openingWindow == opening) return;
  MarkdownViewerData next = data();
  next.openingWindow = opening;
  update(std::move(next));
}

void MarkdownViewerBloc::onClosing() {
  ++readSerial_;
  FeatureBloc<MarkdownViewerData>::onClosing();
}

}  // namespace vexa
