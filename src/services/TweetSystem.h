#pragma once
// The clear screen's review prompt and share button. StoreReview asks the desktop's review prompt (a dialog in
// the window, shown once per save folder). TweetSystem composes the share text (sentence, store links,
// hashtags) of the episode's TweetData and shares it, with its picture when it has one: the text and the picture
// go to the share folder of the save folder, and a dialog says where.
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

class StoreReview : public Component {
 public:
  void SendReview();
  static void Describe(TypeBuilder<StoreReview>& t);

 private:
  static Routine Review(StoreReview* self);
};

// The share text of an episode's clear screen.
struct TweetData : RecordBase {
  std::string id, name;
  std::string _tweetSentence;
  std::vector<std::string> _hashtags;  // each with its leading "#"
  Asset<Sprite> _tweetTexture;         // optional
  void Initialize(const std::string& ep, const std::string& title);
  static void Describe(TypeBuilder<TweetData>& t);
};

class TweetSystem : public Component {
 public:
  static constexpr const char* TEMP_TWEET_IMAGE_NAME = "tempTweetImage.png";
  static constexpr const char* NEWLINE_CHARACTER = "\n";
  // How long the share waits for its picture file before sharing the text alone (real seconds).
  static constexpr float PICTURE_WAIT_SECONDS = 5.0f;

  void Tweet();
  void SetTweetContents(const TweetData& tweetData);
  void AddAppUrls(std::string& text) const;
  void AddHashtags(std::string& text) const;
  // The whole share text.
  std::string ComposeText() const;

  void SetTweetData(Asset<TweetData> data) { _tweetData = std::move(data); }
  void OnCreate() override;
  void OnStart() override;
  static void Describe(TypeBuilder<TweetSystem>& t);

 private:
  static Routine TweetWithTexture(TweetSystem* self, std::string text);

  Asset<TweetData> _tweetData;
  std::string _tweetSentence;
  std::vector<std::string> _hashtags;
  Asset<Sprite> _tweetTexture;
  RoutineHandle _tweetRoutine{};
};

}  // namespace zr
