/*
 * Shows the review prompt and shares the text of a cleared episode. TweetSystem copies its
 * TweetData into its own fields at start, and Tweet composes the text from those copies. Without a
 * picture the text is shared at once; with one, a routine first places the picture at a fixed path
 * and then shares both.
 */
#include "services/TweetSystem.h"

#include <filesystem>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/services/Desktop.h"
#include "services/ExternalApplicationUtility.h"

namespace zr {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- review

void StoreReview::SendReview() {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, Review(this));
}

Routine StoreReview::Review(StoreReview*) {
  // The review flow is requested, then launched on the next frame; the desktop remembers that it was shown.
  co_await NextFrame{};
  if (Engine* engine = Engine::Current()) ShowReviewPrompt(*engine);
}

void StoreReview::Describe(TypeBuilder<StoreReview>& t) {
  t.Doc("SendReview shows the review prompt (a dialog in the window, once per save folder).");
  t.Method("SendReview", &StoreReview::SendReview);
}

// ---------------------------------------------------------------- share

void TweetData::Initialize(const std::string& ep, const std::string& title) {
  id = ep;
  name = "TweetData_" + ep;
  _tweetSentence = title + "をクリアしました！";
  // For the title "Foo" the last tag is "#Foo"; the title goes in unchanged, spaces included.
  _hashtags = {"#Quillmoor", "#Quillmoorクリア", "#" + title};
}

void TweetData::Describe(TypeBuilder<TweetData>& t) {
  t.Doc("The share text of an episode's clear screen: sentence, hashtags and an optional picture.");
  t.Field("id", &TweetData::id);
  t.Field("name", &TweetData::name);
  t.Field("_tweetSentence", &TweetData::_tweetSentence);
  t.Field("_hashtags", &TweetData::_hashtags);
  t.Field("_tweetTexture", &TweetData::_tweetTexture);
}

// The data must be set before creation, otherwise the whole owning object is removed, not just
// this component.
void TweetSystem::OnCreate() {
  if (!_tweetData)
    if (Engine* engine = Engine::Current()) engine->Destroy(Owner());
}

void TweetSystem::OnStart() {
  if (_tweetData) SetTweetContents(*_tweetData.Get());
}

void TweetSystem::SetTweetContents(const TweetData& data) {
  _tweetSentence = data._tweetSentence;
  _hashtags = data._hashtags;
  _tweetTexture = data._tweetTexture;
}

void TweetSystem::AddAppUrls(std::string& text) const {
  // This newline and the one that opens the next line leave a blank line after the sentence.
  text += NEWLINE_CHARACTER;
  text += "\n▼インストールはこちら :";
  text += "\nAndroid: " + ExternalApplicationUtility::ANDROID_JA_APP_URL();
  text += "\niOS: " + ExternalApplicationUtility::IOS_JA_APP_URL();
}

void TweetSystem::AddHashtags(std::string& text) const {
  // Returning early keeps a text without tags from ending in a stray newline.
  if (_hashtags.empty()) return;
  text += NEWLINE_CHARACTER;
  for (auto& tag : _hashtags) text += NEWLINE_CHARACTER + tag;
}

std::string TweetSystem::ComposeText() const {
  std::string text = _tweetSentence;
  AddAppUrls(text);
  AddHashtags(text);
  return text;
}

void TweetSystem::Tweet() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  std::string text = ComposeText();
  if (!_tweetTexture) {
    ShareToFolder(*engine, text);
    return;
  }
  // Two shares would use the same picture path, so a repeated tap ends the running one before
  // starting anew.
  engine->StopRoutine(_tweetRoutine);
  _tweetRoutine = engine->StartRoutine(this, TweetWithTexture(this, text));
}

// The text is taken by value because the routine goes on after Tweet has returned. The component
// is read only before the first wait.
Routine TweetSystem::TweetWithTexture(TweetSystem* self, std::string text) {
  Engine* engine = Engine::Current();
  if (!engine) co_return;
  const std::string& save = Desktop(*engine).SaveFolder();
  fs::path path = fs::path(save.empty() ? fs::temp_directory_path() : fs::path(save)) / TEMP_TWEET_IMAGE_NAME;
  std::error_code ec;
  // A picture left by an earlier share would satisfy the exists tests below and go out with the
  // wrong text. The error code keeps a missing file from throwing.
  fs::remove(path, ec);
  // The picture's PNG file is written as it is; a picture kept in another format is shared without it.
  std::string source;
  if (AssetStore* assets = engine->FindService<AssetStore>()) source = assets->FullPath(self->_tweetTexture->path);
  // The comparison is case-sensitive, so ".PNG" counts as another format. A failed copy does not
  // throw either; it shows as a missing file below.
  if (fs::path(source).extension() == ".png") fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec);
  else Log::Warning("share: the picture " + self->_tweetTexture->path + " is not a PNG file; the text is shared alone");
  float waited = 0;
  // A finished copy ends the loop at once; with no file it runs the full 5 seconds before the text
  // goes out alone.
  while (!fs::exists(path, ec) && waited < PICTURE_WAIT_SECONDS) {
    co_await NextFrame{};
    waited += engine->Time().RealDelta();
  }
  ShareToFolder(*engine, text, fs::exists(path, ec) ? path.string() : std::string());
}

void TweetSystem::Describe(TypeBuilder<TweetSystem>& t) {
  t.Doc("The clear screen's share: Tweet writes the sentence, the store links and the hashtags of _tweetData (and "
        "its picture) to the save folder's share folder and says where; without _tweetData the object is removed.");
  t.Field("_tweetData", &TweetSystem::_tweetData);
  t.Method("Tweet", &TweetSystem::Tweet);
}

}  // namespace zr
