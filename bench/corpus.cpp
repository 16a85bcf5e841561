// The generated CSV corpora; see corpus.h. Records are drawn from fixed word
// lists by the shared SplitMix64 generator from a constant seed, which gives
// the same stream on every platform. Words are written as their Shift_JIS
// bytes, the text in the comment beside each.
#include "bench/corpus.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "reference/random_text.h"

namespace bench {
namespace {

using model::Rng;

// A draw in 0..count-1 (count small: the bias of the modulo does not matter).
std::uint32_t Below(Rng* random, std::uint32_t count) {
  return random->Below(count);
}

template <std::size_t N>
const char* Pick(Rng* random, const char* const (&words)[N]) {
  return words[Below(random, static_cast<std::uint32_t>(N))];
}

const char* const kNames[] = {
    "\x8E\x52\x93\x63\x91\xBE\x98\x59",  // 山田太郎
    "\x8D\xB2\x93\xA1\x89\xD4\x8E\x71",  // 佐藤花子
    "\x97\xE9\x96\xD8\x88\xEA\x98\x59",  // 鈴木一郎
    "\x8D\x82\x8B\xB4\x94\xFC\x8D\xE7",  // 高橋美咲
    "\x93\x63\x92\x86\x94\x5C\x8E\x71",  // 田中能子
    "\x88\xC9\x93\xA1\x8F\x5C\x8E\x4F",  // 伊藤十三
    "\x93\x6E\x95\xD3\x97\x5C\x8E\x71",  // 渡辺予子
};
// The readings of kNames, in the same order.
const char* const kKana[] = {
    "\x83\x84\x83\x7D\x83\x5F\x83\x5E\x83\x8D\x83\x45",                  // ヤマダタロウ
    "\x83\x54\x83\x67\x83\x45\x83\x6E\x83\x69\x83\x52",                  // サトウハナコ
    "\x83\x58\x83\x59\x83\x4C\x83\x43\x83\x60\x83\x8D\x83\x45",          // スズキイチロウ
    "\x83\x5E\x83\x4A\x83\x6E\x83\x56\x83\x7E\x83\x54\x83\x4C",          // タカハシミサキ
    "\x83\x5E\x83\x69\x83\x4A\x83\x88\x83\x56\x83\x52",                  // タナカヨシコ
    "\x83\x43\x83\x67\x83\x45\x83\x57\x83\x85\x83\x45\x83\x5D\x83\x45",  // イトウジュウゾウ
    "\x83\x8F\x83\x5E\x83\x69\x83\x78\x83\x88\x83\x56\x83\x52",          // ワタナベヨシコ
};
static_assert(sizeof kNames == sizeof kKana);

const char* const kAddresses[] = {
    // 東京都新宿区西新宿２丁目
    ("\x93\x8C\x8B\x9E\x93\x73\x90\x56\x8F\x68\x8B\xE6\x90\xBC\x90\x56\x8F\x68\x82\x51\x92\x9A\x96"
     "\xDA"),
    "\x91\xE5\x8D\xE3\x95\x7B\x91\xE5\x8D\xE3\x8E\x73\x96\x6B\x8B\xE6\x94\x7E\x93\x63",  // 大阪府大阪市北区梅田
    "\x8B\x9E\x93\x73\x95\x7B\x8B\x9E\x93\x73\x8E\x73\x8D\xB6\x8B\x9E\x8B\xE6",  // 京都府京都市左京区
    "\x96\x6B\x8A\x43\x93\xB9\x8E\x44\x96\x79\x8E\x73\x92\x86\x89\x9B\x8B\xE6",  // 北海道札幌市中央区
    "\x95\x9F\x89\xAA\x8C\xA7\x95\x9F\x89\xAA\x8E\x73\x94\x8E\x91\xBD\x8B\xE6",  // 福岡県福岡市博多区
};

const char* const kProducts[] = {
    "\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41",          // ソフトウェア
    "\x83\x7C\x83\x43\x83\x93\x83\x67\x83\x4A\x81\x5B\x83\x68",  // ポイントカード
    "\x95\x5C\x8C\x76\x8E\x5A\x83\x5C\x83\x74\x83\x67",          // 表計算ソフト
    "\x8F\x5C\x8E\x9A\x83\x68\x83\x89\x83\x43\x83\x6F\x81\x5B",  // 十字ドライバー
    "\x83\x7B\x83\x62\x83\x4E\x83\x58\x83\x65\x83\x42\x83\x62\x83\x56\x83\x85",  // ボックスティッシュ
    "\x83\x5B\x83\x8D\x83\x4A\x83\x8D\x83\x8A\x81\x5B\x88\xF9\x97\xBF",  // ゼロカロリー飲料
    "\x82\x74\x82\x72\x82\x61\x83\x50\x81\x5B\x83\x75\x83\x8B",          // ＵＳＢケーブル
    // アロマ香Aタイプ: 香 ends in 81, so 81 41 stands here without being 、
    "\x83\x41\x83\x8D\x83\x7D\x8D\x81\x41\x83\x5E\x83\x43\x83\x76",
};

// Drawn with these weights; Sフツペ folds to the bytes of Sサイズ.
const char* const kSizes[] = {
    "\x53\x83\x54\x83\x43\x83\x59",              // Sサイズ
    "\x53\x83\x54\x83\x43\x83\x59",              // Sサイズ
    "\x53\x83\x54\x83\x43\x83\x59",              // Sサイズ
    "\x73\x83\x54\x83\x43\x83\x59",              // sサイズ
    "\x4D\x83\x54\x83\x43\x83\x59",              // Mサイズ
    "\x4D\x83\x54\x83\x43\x83\x59",              // Mサイズ
    "\x4D\x83\x54\x83\x43\x83\x59",              // Mサイズ
    "\x4C\x83\x54\x83\x43\x83\x59",              // Lサイズ
    "\x4C\x83\x54\x83\x43\x83\x59",              // Lサイズ
    "\x82\x72\x82\x72\x83\x54\x83\x43\x83\x59",  // ＳＳサイズ
    "\x53\x83\x74\x83\x63\x83\x79",              // Sフツペ
};

const char* const kTags[] = {
    "\x83\x7C\x83\x43\x83\x93\x83\x67",  // ポイント
    "\x83\x5A\x81\x5B\x83\x8B",          // セール
    "\x90\x56\x92\x85",                  // 新着
    "\x91\x97\x97\xBF\x96\xB3\x97\xBF",  // 送料無料
    "\x8C\xC0\x92\xE8",                  // 限定
};

const char* const kNotes[] = {
    // ご注文ありがとうございます、発送は明日です。
    "\x82\xB2\x92\x8D\x95\xB6\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4\x82\xB2\x82\xB4\x82\xA2\x82"
    "\xDC\x82\xB7\x81\x41\x94\xAD\x91\x97\x82\xCD\x96\xBE\x93\xFA\x82\xC5\x82\xB7\x81\x42",
    // 色は黒、白、青の三種類です。
    "\x90\x46\x82\xCD\x8D\x95\x81\x41\x94\x92\x81\x41\x90\xC2\x82\xCC\x8E\x4F\x8E\xED\x97\xDE\x82"
    "\xC5\x82\xB7\x81\x42",
    // 在庫表を確認のうえ、ご連絡します。
    "\x8D\xDD\x8C\xC9\x95\x5C\x82\xF0\x8A\x6D\x94\x46\x82\xCC\x82\xA4\x82\xA6\x81\x41\x82\xB2\x98"
    "\x41\x97\x8D\x82\xB5\x82\xDC\x82\xB7\x81\x42",
    // 予約は不要、先着順です。
    "\x97\x5C\x96\xF1\x82\xCD\x95\x73\x97\x76\x81\x41\x90\xE6\x92\x85\x8F\x87\x82\xC5\x82\xB7\x81"
    "\x42",
    // 能力表示について、詳しくはソースを参照。
    "\x94\x5C\x97\xCD\x95\x5C\x8E\xA6\x82\xC9\x82\xC2\x82\xA2\x82\xC4\x81\x41\x8F\xDA\x82\xB5\x82"
    "\xAD\x82\xCD\x83\x5C\x81\x5B\x83\x58\x82\xF0\x8E\x51\x8F\xC6\x81\x42",
};

const char kYen[] = "\x89\x7E";  // 円: its second byte is the tilde

const char* const kAsciiNames[] = {"Widget",      "Gadget Pro", "Flex Cable", "Mixer",
                                   "Box Fan",     "Desk Lamp",  "Xenon Bulb", "Tea Kettle",
                                   "Hex Key Set", "Notebook"};
const char* const kAsciiTags[] = {"new", "sale", "eco", "bulk", "gift"};
const char* const kAsciiNotes[] = {"ok",      "ships in 2 days", "call before delivery",
                                   "fragile", "back order",      "paid"};

void AppendNumber(std::string* out, std::uint32_t value, int width) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%0*u", width, value);
  out->append(digits, static_cast<std::size_t>(n));
}

// 1 to 3 tags joined by '|', the separator of mode 1 whose byte is also the
// second byte of ポ.
template <std::size_t N>
void AppendTags(std::string* out, Rng* random, const char* const (&tags)[N]) {
  std::uint32_t count = 1 + Below(random, 3);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i != 0) out->push_back('|');
    out->append(Pick(random, tags));
  }
}

// Dimensions with the letter x in either case: 120x45x30, 30X20.
void AppendDimensions(std::string* out, Rng* random, int parts) {
  char letter = Below(random, 4) == 0 ? 'X' : 'x';
  for (int i = 0; i < parts; ++i) {
    if (i != 0) out->push_back(letter);
    AppendNumber(out, 10 + Below(random, 190), 1);
  }
}

// id,sku,name,dimensions,price,date,tags,note
void AppendAsciiRecord(std::string* out, Rng* random, std::uint32_t id) {
  AppendNumber(out, id, 7);
  out->append(",SK-");
  AppendNumber(out, Below(random, 10000), 4);
  out->push_back(static_cast<char>('A' + Below(random, 26)));
  out->push_back(',');
  out->append(Below(random, 8) == 0 ? Pick(random, kProducts) : Pick(random, kAsciiNames));
  out->push_back(',');
  AppendDimensions(out, random, 3);
  out->push_back(',');
  AppendNumber(out, Below(random, 100), 1);
  out->push_back('.');
  AppendNumber(out, Below(random, 100), 2);
  out->append(",2024-");
  AppendNumber(out, 1 + Below(random, 12), 2);
  out->push_back('-');
  AppendNumber(out, 1 + Below(random, 28), 2);
  out->push_back(',');
  if (Below(random, 6) == 0) {
    AppendTags(out, random, kTags);
  } else {
    AppendTags(out, random, kAsciiTags);
  }
  out->push_back(',');
  std::uint32_t note = Below(random, 8);
  out->append(note < 2    ? Pick(random, kNotes)
              : note == 2 ? Pick(random, kSizes)
                          : Pick(random, kAsciiNotes));
  out->push_back('\n');
}

// id,name,reading,address,product,size,tags,dimensions,price,note
void AppendJapaneseRecord(std::string* out, Rng* random, std::uint32_t id) {
  AppendNumber(out, id, 7);
  out->push_back(',');
  std::uint32_t person = Below(random, static_cast<std::uint32_t>(std::size(kNames)));
  out->append(kNames[person]);
  out->push_back(',');
  out->append(kKana[person]);
  out->push_back(',');
  out->append(Pick(random, kAddresses));
  out->push_back(',');
  out->append(Pick(random, kProducts));
  out->push_back(',');
  out->append(Pick(random, kSizes));
  out->push_back(',');
  AppendTags(out, random, kTags);
  out->push_back(',');
  AppendDimensions(out, random, 2);
  out->push_back(',');
  AppendNumber(out, 100 * (1 + Below(random, 200)), 1);
  out->append(kYen);
  out->push_back(',');
  out->append(Pick(random, kNotes));
  out->push_back('\n');
}

}  // namespace

const char* CorpusName(CorpusKind kind) {
  return kind == CorpusKind::Ascii ? "ascii" : "japanese";
}

bool ParseCorpusKind(std::string_view name, CorpusKind* kind) {
  if (name == "ascii") {
    *kind = CorpusKind::Ascii;
    return true;
  }
  if (name == "japanese") {
    *kind = CorpusKind::Japanese;
    return true;
  }
  return false;
}

std::string MakeCorpus(CorpusKind kind, std::size_t size) {
  Rng random{kind == CorpusKind::Ascii ? 0x51534A4953414331u : 0x51534A49534A5031u};
  std::string corpus;
  corpus.reserve(size);
  std::string record;
  for (std::uint32_t id = 1000000;; ++id) {
    record.clear();
    if (kind == CorpusKind::Ascii) {
      AppendAsciiRecord(&record, &random, id);
    } else {
      AppendJapaneseRecord(&record, &random, id);
    }
    if (record.size() > size - corpus.size()) break;
    corpus += record;
  }
  // The rest as one line of ASCII filler, so that no character is cut.
  std::size_t rest = size - corpus.size();
  if (rest > 0) {
    corpus.append(rest - 1, '.');
    corpus.push_back('\n');
  }
  return corpus;
}

std::string_view ShortLine(CorpusKind kind) {
  constexpr std::string_view kAsciiLine =
      "1000042,SK-4821B,Flex Cable,120x45x3,3.50,2024-05-01,new|eco";
  // 1000042,山田太郎,Sサイズ,黒、白,ポイント|新着,120x45X,表計算
  constexpr std::string_view kJapaneseLine =
      "1000042,"
      "\x8E\x52\x93\x63\x91\xBE\x98\x59,"
      "\x53\x83\x54\x83\x43\x83\x59,"
      "\x8D\x95\x81\x41\x94\x92,"
      "\x83\x7C\x83\x43\x83\x93\x83\x67|\x90\x56\x92\x85,"
      "120x45X,"
      "\x95\x5C\x8C\x76\x8E\x5A";
  static_assert(kAsciiLine.size() == 60 && kJapaneseLine.size() == 60);
  return kind == CorpusKind::Ascii ? kAsciiLine : kJapaneseLine;
}

}  // namespace bench
