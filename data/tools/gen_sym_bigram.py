#!/usr/bin/env python3
"""Generates the association kernel's punctuation table: words and the
punctuation marks that often follow them.

Output (in data/tables/ unless --out names another folder):
  ASSymBigramData.cpp  G_SYM_BIGRAM_DATA: the five marks 。！：，？, the mark
                       lists (bytes, indexes into the marks; each distinct
                       list once), the word texts (UTF-16, 0-terminated) and
                       one 6-byte row per word {u16 unit offset of the word,
                       u16 byte offset of its mark list, u8 mark count 1 or 2,
                       u8 0}, sorted by word in UTF-16 unit order

No source under a GPL-compatible licence records which punctuation follows
a word (the one language model that does is CC BY-SA 3.0 and is not used),
so the table is made by rule, from two hand-kept lists at the top of this
file and the word frequencies of the built-in dictionaries' sources:
  1. CLASSES: word classes, each with its marks in order of preference:
     sentence-final particles (吗 → ？, 吧 → ！？), question words, verbs of
     saying and labels (→ ：), clause-opening conjunctions and adverbs,
     times and answers (→ ，), greetings and interjections (→ ！), ...
     A word stands in one class only.
  2. RULES: suffix rules over the vocabulary, the PARAMS["vocabulary"] most
     probable words of 2 to 4 characters in gen_builtin_dicts.py's mix of
     libime's language model, the rime essay and libpinyin's counts (read
     with its loaders; libime's and rime's readings only say which
     characters the encode table knows). A rule gives its marks to at most
     `most` words, the most probable first, that end in its suffix:
       particle  the word is a stem and the suffix as a particle: the
                 stem is a word of libime's language model, the model
                 records the suffix right after it with log10 P(suffix |
                 stem) >= PARAMS["particle_log10"], and the whole is no
                 word of the model (so 走吧 qualifies, while 酒吧 and 毛呢,
                 words of their own, do not);
       ending    the word is a word of the language model and longer than
                 the suffix (小时候, 同学们).
     Words of a class and the EXCLUDED words (each with its reason) are
     never taken by a rule.
Every word must consist of characters of the engine's encode table (the
table the pinyin group of regen_tables.py builds; built here from its
pinned inputs when not handed over). The REQUIRED rows must come out as
listed, the word count must lie within PARAMS["words"], and any line of the
lists this script does not understand stops it with that line.

Usage: data/tools/gen_sym_bigram.py [--out DIR]
(regen_tables.py runs it as the symbigram group and refreshes
SHA256SUMS-symbigram.) Deterministic: the same inputs give the same bytes.
No network.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402
import gen_builtin_dicts  # noqa: E402
import gen_spell_table  # noqa: E402

TOOL = "gen_sym_bigram.py"
OUTPUT = "ASSymBigramData.cpp"
MARKS = "。！：，？"  # the order the mark lists index
U16_MAX = 0xFFFF

PARAMS = {
    "vocabulary": 200000,     # most probable words the rules look at
    "particle_log10": -3.0,   # least log10 P(suffix | stem) of a particle
    "word_chars": (1, 4),
    "words": (900, 1200),     # the table's size
}

# Class lines: a name, the marks (one or two, preferred first), the words.
# A name may continue on further lines with the same marks.
CLASSES = """
# name                marks  words
question-particle     ？     吗 么
open-particle         ？，   呢
soft-particle         ！？   吧 呀
exclaim-particle      ！，   啊 嘛
exclaim-particle      ！，   哈
exclamation           ！     啦 哇 哦 喔 噢 呗 咯 哟 嘞 耶
question-word         ？     什么 为什么 为啥 为何 干嘛 干吗 干什么 做什么 凭什么 怎么 怎样 怎么样 怎么办 怎么了
question-word         ？     咋办 咋了 咋样 多少 几个 几点 几岁 几号 几时 哪里 哪儿 哪个 哪些 哪位 哪天 谁 啥
question-word         ？     如何 何时 何处 多久 多大 多远 多长 多高 多重 是不是 对不对 好不好 行不行 有没有
question-word         ？     要不要 能不能 会不会 可不可以 是否 对吗 好吗 是吗 行吗 真的吗 可以吗 怎么回事
question-word         ？     什么意思 在哪 在哪里 在哪儿 去哪 去哪儿 谁啊 为什么呢 怎么说 有事吗 在吗 你呢
question-word         ？     还用说 知道吗 明白吗 懂吗 记得吗 对不 好不 是吧 对吧 行不 可好 何如 何以 何必 何苦
saying                ：，   说 道 问 答 讲 喊 叫 骂 嚷 吼 笑道 说道 问道 答道 喊道 叫道 骂道 叹道 笑着说
saying                ：，   回答 表示 指出 强调 声称 宣布 透露 写道 提醒 告诉 解释 补充 感叹 承认 坦言 直言
saying                ：，   宣称 反问 追问 嘱咐 吩咐 回应 回复 答复 评论 抱怨 呼吁 警告 说明 介绍 称 曰 云
saying                ：，   大声说 小声说 低声说 对我说 跟我说 告诉我 问我 问他 问她 总结 证明
label                 ：     如下 以下 包括 注意 备注 注 附 提示 原因 理由 答案 结论 步骤 方法 地址 电话 手机
label                 ：     邮箱 网址 时间 地点 日期 姓名 性别 年龄 职业 民族 籍贯 学历 电话号码 联系人 联系方式
label                 ：     主题 标题 内容 要求 目标 作者 来源 出处 价格 数量 规格 型号 颜色 尺寸 重量 用法
label                 ：     用量 功效 功能 特点 优点 缺点 公式 定义 题目 关键词 摘要 附件 原文 译文 释义 解答
label                 ：     分别是 分别为 有以下 主要有 具体如下 规定如下 通知如下 报告如下 情况如下 内容如下
example-colon         ：，   例如 比方说 譬如 诸如 例 举例
example-comma         ，：   比如 比如说 比如说吧
opener                ，     但是 可是 不过 然而 所以 因此 因而 于是 而且 并且 此外 另外 同时 首先 其次 然后
opener                ，     最后 接着 总之 总而言之 综上所述 其实 显然 毕竟 果然 原来 本来 后来 如今 从此
opener                ，     换句话说 也就是说 就是说 一般来说 一方面 另一方面 反之 否则 不然 要不然 那么
opener                ，     幸好 幸亏 可惜 说实话 老实说 说真的 事实上 实际上 看来 据说 听说 据悉 众所周知
opener                ，     总的来说 简而言之 换言之 再者 再说 还有 最终 终于 结果 接下来 紧接着 随后 相反
opener                ，     反而 甚至 尤其 特别是 不仅如此 除此之外 与此同时 由此可见 总体来说 另一个 其中
opener                ，     一来 二来 再则 况且 何况 可见 因为如此 正因如此 既然如此 即便如此 尽管如此
opener                ，     即使如此 话虽如此 虽然如此 不但如此 为此 对此 对于此 据了解 据报道 据统计 据介绍
opener                ，     据调查 据称 按理说 按说 照理说 说到底 归根结底 说白了 说穿了 说起来 想想看
opener                ，     不消说 坦白说 严格地说 确切地说 具体地说 简单地说 准确地说 毫无疑问 不用说
opener                ，     当然了 无论如何 不管怎样 怎么说呢 好在 偏偏 难怪 怪不得 原本 起码 至少
opener                ，     本质上 理论上 原则上 表面上 基本上 总体上 一般而言 相对而言 客观地说 平心而论 所以说
time                  ，     今天 明天 昨天 今年 明年 去年 前天 后天 今晚 昨晚 明晚 今早 早上 上午 中午 下午
time                  ，     晚上 傍晚 夜里 半夜 凌晨 周末 平时 最近 近来 近日 刚才 现在 目前 当时 那时 此时
time                  ，     这时 将来 未来 过去 以前 从前 当初 起初 最初 一开始 刚开始 有时 偶尔 通常 平常
time                  ，     每天 每年 每次 每当 之后 以后 之前 随即 当天 当晚 次日 翌日 如今天 此后 从那以后
time                  ，     后来呢 早晨 清晨 黄昏 深夜 白天 夜晚 年初 年底 月初 月底 上周 下周 本周 这周
time                  ，     上个月 下个月 这个月 春天 夏天 秋天 冬天 开学 放学 下班 上班 午饭后 饭后 睡前
answer                ，！   不 是 对 好 行 嗯 没有 不是 不对 不行 不要 不用 不会 不必 别
agree                 ，。   是的 对的 没错 当然 确实 的确 对啊 是啊 嗯嗯 没错儿 正是 就是 可不是 那是 可不
consent               。！   好的 行的 可以 没问题 没事 收到 知道了 明白了 懂了 遵命 好嘞 好吧 行吧 算了吧 就这样
consent               。！   一言为定 说定了 成交 同意 好主意 那好 那行 也好 也行 随便 随你 都行 都可以 听你的
greeting              ！     你好 您好 大家好 早上好 上午好 中午好 下午好 晚上好 早安 午安 晚安 再见 拜拜 回见
greeting              ！     明天见 谢谢 谢谢你 谢谢您 谢谢大家 多谢 感谢 非常感谢 不客气 不用谢 没关系 欢迎
greeting              ！     欢迎光临 欢迎欢迎 恭喜 恭喜恭喜 恭喜发财 祝贺 新年快乐 生日快乐 圣诞快乐 节日快乐
greeting              ！     中秋快乐 春节快乐 元旦快乐 周末愉快 旅途愉快 一路顺风 一路平安 万事如意 心想事成
greeting              ！     身体健康 工作顺利 学习进步 加油 干杯 保重 辛苦了 辛苦 久仰 幸会 好久不见 请进 请坐
greeting              ！     慢走 走好 晚上见 下次见 改天见 回头见 一会儿见 早点休息 好梦 新春快乐 端午安康
greeting              ！     七夕快乐 国庆快乐 元宵快乐
apology               ，！   对不起 抱歉 不好意思 很抱歉 真抱歉 打扰了 打扰一下 麻烦你 劳驾 请原谅
call                  ，     请问 你看 您看 你瞧 喂 嘿 哎 诶 话说 我说 你说 听我说 告诉你 跟你说 说句实话
interjection          ！     哎呀 哎哟 唉呀 唉 天哪 天啊 我的天 妈呀 我的妈呀 哇塞 哇哦 哈哈 哈哈哈 呵呵 嘿嘿
interjection          ！     嘻嘻 嘿嘿嘿 好耶 糟糕 糟了 惨了 坏了 太棒了 太好了 真棒 好棒 真好 好极了 棒极了
interjection          ！     厉害 真厉害 太厉害了 牛 漂亮 好样的 真行 救命 小心 当心 快 快点 快跑 快走 住手
interjection          ！     站住 别动 闭嘴 滚 滚开 走开 出去 放心 别怕 别急 别哭 别担心 不要紧 太可惜了 可恶
interjection          ！     我靠 天呐 哎呦 哼 呸 切 嗨 喂喂 啧啧 乖 真是的 活该 该死 见鬼 完蛋了 太过分了
interjection          ！     太可怕了 太美了 真美 真帅 好可爱 真可爱 好厉害 了不起 真了不起 不得了 好险 幸亏了
wait                  ！。   等等 等一下 稍等 等一等 慢着 且慢 稍等一下 请稍等
vocative              ，！   老师 妈妈 爸爸 妈 爸 哥 姐 哥哥 姐姐 弟弟 妹妹 爷爷 奶奶 外公 外婆 宝贝 宝宝
vocative              ，！   亲爱的 老公 老婆 亲 各位 大家 女士们 先生们 老板 师傅 医生 阿姨 叔叔 伯伯 领导
vocative              ，！   兄弟 同学 朋友 老弟 老兄 大哥 大姐 小姐 先生 夫人 少爷 殿下 陛下 大人 主人 师父
vocative              ，！   老大 队长 班长 经理 同事们 各位领导 各位同学 各位朋友 亲们 孩子 儿子 女儿 老爸 老妈
closing               。     而已 罢了 为止 就是了 不成 似的 而已啊 之类的 等等等等 云云 是也 者也 未可知 矣 焉
done                  。！   好了 算了 完了 够了 行了 到了 来了 走了 死了 疯了 饿了 累了 困了 醉了 哭了 笑了
done                  。！   忘了 晚了 错了 输了 赢了 懂了吗 来不及了 不行了 受不了 没了 没有了 结束了 开始了
done                  。！   下雨了 天黑了 回来了 出发了 到家了 吃饱了 睡着了 知道啦 好啦 走啦 来啦 完蛋 搞定
done                  。！   成功了 失败了 毕业了 放假了 过年了 迟到了 出事了 生气了 着急了 饿死了 累死了 困死了
then                  ，！   对了 还有啊 另外呢
many                  ，。   一些 一点 很多 不少 许多 一样 一起 一下子 一点点 好多 大量 所有 全部 一切 一样的
many                  ，。   大部分 一部分 少数 多数 大多数 极少数 一半 几个人 很多人 不少人 有些人 一大堆 这些
many                  ，。   那些 这样 那样 这么 那么样 如此 而已吧 一般 一样样 相同 不同 差不多 左右 上下 以上
numeral               ，     一 二 三 四 五 六 七 八 九 十 两 第一 第二 第三 第四 第五 第六 第七 第八 第九 第十
numeral               ，     其一 其二 其三 之一 之二 一是 二是 三是 一则 二则 首要 第一点 第二点 第三点
utterance             ，：   一声 一句 一句话 几句 一番 一遍 一下 几声 一阵 连声 应声 随口 顺口 开口
"""

# Rule lines: kind, suffix, marks, most words.
RULES = """
# kind     suffix  marks  most
particle   吗      ？     40
particle   吧      ！？   45
particle   呢      ？，   30
particle   啊      ！，   45
particle   呀      ！？   10
particle   啦      ！     10
particle   说      ：，   70
ending     时候    ，     20
ending     以来    ，     14
ending     来说    ，     9
ending     而言    ，     4
ending     之后    ，     6
ending     以后    ，     5
ending     们      ，！   45
ending     一样    。，   10
"""

# Words the rules would take but must not, with the reason.
EXCLUDED = {
    "鸡吧": "vulgar",
    "哑吧": "a spelling of 哑巴, a noun",
    "事吧": "a fragment (有事吧 is the phrase)",
    "点吧": "a fragment (点 as a measure word)",
    "下吧": "a fragment",
    "多吧": "a fragment",
    "话吧": "a fragment",
    "软呢": "a fabric",
    "格子呢": "a fabric",
    "着呢": "a fragment (好着呢 is the phrase)",
    "了呢": "a fragment",
    "了吧": "a fragment",
    "了啊": "a fragment",
    "了吗": "a fragment",
    "过吗": "a fragment",
    "人吗": "a fragment",
    "什么吗": "a fragment",
    "扣啊": "a fragment",
    "搜啊": "a site name",
    "顶啊": "forum slang",
    "念啊": "a fragment",
    "念吧": "a fragment",
    "刺啦": "an onomatopoeia",
    "吟哦": "a verb, to chant",
    "时说": "a fragment",
    "中说": "a fragment",
    "里说": "a fragment",
    "子说": "a fragment (孔子说 is the phrase)",
    "字说": "a fragment",
    "上说": "a fragment",
    "声说": "a fragment",
    "则说": "a fragment",
    "略说": "a noun, a summary",
    "单说": "a fragment",
    "空说": "a fragment",
    "小小说": "a noun, a short story",
    "人来说": "a fragment (对人来说 is the phrase)",
    "我们": "a pronoun: the subject of what follows",
    "你们": "a pronoun",
    "他们": "a pronoun",
    "她们": "a pronoun",
    "它们": "a pronoun",
    "牠们": "a pronoun",
    "咱们": "a pronoun",
    "俺们": "a pronoun",
    "偶们": "a pronoun",
    "您们": "a pronoun",
    "妳们": "a pronoun",
    "人们": "a pronoun-like subject",
    "图们": "a place name",
    "迷们": "a fragment",
    "友们": "a fragment",
    "家们": "a fragment",
    "但他们": "a fragment",
    "娘们": "a slur",
    "爷们": "a noun, a man",
    "哥们": "a noun, a friend",
    "姐们": "a noun, a friend",
    "的时候": "a fragment",
    "同时候": "a fragment",
    "月以来": "a fragment",
    "年以来": "a fragment",
    "名门之后": "a noun, a descendant",
    "一摸一样": "a misspelling of 一模一样",
    "是时候": "a verb phrase follows (是时候走了)",
    "摸吧": "a fragment",
    "哪呢": "a fragment (在哪呢 is the phrase)",
    "将门之后": "a noun, a descendant",
}

# Rows the engine's tests rely on: word -> marks.
REQUIRED = {
    "一": "，",
    "一些": "，。",
    "不": "，！",
    "一声": "，：",
}

_NAME = re.compile("^[a-z][a-z-]*$")


# The same pinned inputs as the spell table.
missing_inputs = gen_spell_table.missing_inputs


# ---- The hand-kept lists ----------------------------------------------------

def parse_marks(text, where):
    if not (1 <= len(text) <= 2) or any(m not in MARKS for m in text) or len(set(text)) != len(text):
        raise kqdata.InputError("%s: marks %r are not one or two of %s" % (where, text, MARKS))
    return text


def parse_word(word, where):
    lo, hi = PARAMS["word_chars"]
    if not (lo <= len(word) <= hi) or len(kqdata.u16_units(word)) != len(word):
        raise kqdata.InputError("%s: %r is not a word of %d to %d characters" % (where, word, lo, hi))
    return word


def list_lines(text, name):
    """(where, fields) of each line that is not blank or a comment; where
    names the list, the line number and the line."""
    for n, line in enumerate(text.split("\n"), 1):
        line = line.strip()
        if line and not line.startswith("#"):
            yield "%s line %d (%s)" % (name, n, line), line.split()


def parse_classes(text):
    """{word: (marks, class name)} of the class lines."""
    words, marks_of = {}, {}
    for where, parts in list_lines(text, "CLASSES"):
        if len(parts) < 3 or not _NAME.match(parts[0]):
            raise kqdata.InputError("%s: not a name, marks and words" % where)
        name, marks = parts[0], parse_marks(parts[1], where)
        if marks_of.setdefault(name, marks) != marks:
            raise kqdata.InputError("%s: class %s has the marks %s elsewhere" % (where, name, marks_of[name]))
        for w in parts[2:]:
            parse_word(w, where)
            if w in words:
                raise kqdata.InputError("%s: %s stands in class %s already" % (where, w, words[w][1]))
            words[w] = (marks, name)
    return words


RULE_KINDS = ("particle", "ending")


def parse_rules(text):
    """[(kind, suffix, marks, most)] of the rule lines."""
    rules = []
    for where, parts in list_lines(text, "RULES"):
        if len(parts) != 4 or parts[0] not in RULE_KINDS or not parts[3].isdigit() or int(parts[3]) == 0:
            raise kqdata.InputError("%s: not a kind (%s), suffix, marks and a word count" % (where, ", ".join(RULE_KINDS)))
        suffix = parts[1]
        if not (1 <= len(suffix) < PARAMS["word_chars"][1]) or len(kqdata.u16_units(suffix)) != len(suffix):
            raise kqdata.InputError("%s: suffix %r is not 1 to %d characters" % (where, suffix, PARAMS["word_chars"][1] - 1))
        rules.append((parts[0], suffix, parse_marks(parts[2], where), int(parts[3])))
    return rules


# ---- Inputs -----------------------------------------------------------------

def load_all(tables=None):
    """Every input, read in parallel, as the spell table reads them (the
    whole language model here: its bigrams tell particles)."""
    return gen_spell_table.load_with_tables({
        "libime": gen_builtin_dicts.load_libime_dict,
        "rime": gen_builtin_dicts.load_rime_simp,
        "lm": gen_builtin_dicts.load_libime_lm,
        "essay": gen_builtin_dicts.load_essay,
        "libpinyin": gen_builtin_dicts.load_libpinyin,
    }, tables)


# ---- Selection --------------------------------------------------------------

def particle_stems(lm, suffixes):
    """{suffix: {stem}}: the language model's words after which it records
    the suffix (a word of its own) with the least conditional probability."""
    words, _, (prevs, curs, codes, qprob) = lm
    ids = {w: i for i, w in enumerate(words) if w}
    wanted = {ids[s]: s for s in suffixes if s in ids}
    out = {s: set() for s in suffixes}
    floor = PARAMS["particle_log10"]
    for p, c, k in zip(prevs, curs, codes):
        s = wanted.get(c)
        if s is not None and qprob[k] >= floor and words[p]:
            out[s].add(words[p])
    return out


def select(src, classes, rules):
    tables = src["tables"]
    syllables = tables["syllables"]
    table = {}
    for unit, pid in tables["han"]:
        table.setdefault(chr(unit), []).append(syllables[pid])

    for w in sorted(classes):
        bad = [c for c in w if c not in table]
        if bad:
            raise kqdata.InputError("class %s: %s has %s, not in the encode table" % (classes[w][1], w, "".join(bad)))

    _, libime_chars = src["libime"]
    rime = src["rime"]
    readings = gen_builtin_dicts.Readings(table, libime_chars, gen_builtin_dicts.rime_char_weights(rime))
    lm_words, lm_uni, _ = src["lm"]
    prob = gen_builtin_dicts.mix_unigrams(lm_uni, src["essay"], src["libpinyin"][1], readings)
    lo, hi = PARAMS["word_chars"]
    vocabulary = sorted((w for w in prob if max(2, lo) <= len(w) <= hi and all(c in table for c in w)),
                        key=lambda w: (-prob[w], w))[:PARAMS["vocabulary"]]
    lm_vocabulary = set(lm_uni)
    stems = particle_stems(src["lm"], sorted({s for kind, s, _, _ in rules if kind == "particle"}))

    chosen = {w: marks for w, (marks, _) in classes.items()}
    taken = []  # (suffix, kind, count)
    for kind, suffix, marks, most in rules:
        got = 0
        for w in vocabulary:
            if got >= most:
                break
            if len(w) <= len(suffix) or not w.endswith(suffix) or w in chosen or w in EXCLUDED:
                continue
            stem = w[:-len(suffix)]
            if kind == "particle":
                if w in lm_vocabulary or stem not in stems[suffix]:
                    continue
            elif w not in lm_vocabulary:
                continue
            chosen[w] = marks
            got += 1
        taken.append((kind, suffix, got))

    for w, marks in sorted(REQUIRED.items()):
        if chosen.get(w) != marks:
            raise kqdata.InputError("%s should come out with %s, not %s" % (w, marks, chosen.get(w)))
    rows = sorted(chosen.items(), key=lambda e: kqdata.u16_units(e[0]))
    return rows, {"classes": len({name for _, name in classes.values()}), "rules": taken,
                  "class words": len(classes)}


def check(rows):
    """The invariants the kernel's lookup relies on; the pool sizes."""
    lo, hi = PARAMS["word_chars"]
    for i, (w, marks) in enumerate(rows):
        if i and not kqdata.u16_units(rows[i - 1][0]) < kqdata.u16_units(w):
            raise kqdata.InputError("rows not sorted or not unique at %s" % w)
        parse_word(w, "row %d" % i)
        parse_marks(marks, "row %d (%s)" % (i, w))
    n_lo, n_hi = PARAMS["words"]
    if not (n_lo <= len(rows) <= n_hi):
        raise kqdata.InputError("%d words, not %d to %d" % (len(rows), n_lo, n_hi))
    words = sum(len(w) + 1 for w, _ in rows)
    if words > U16_MAX:
        raise kqdata.InputError("word pool of %d units exceeds the u16 offsets" % words)
    return words


# ---- Output -----------------------------------------------------------------

def mark_lists(rows):
    """[marks] in order, each distinct list once, and {marks: byte offset}."""
    lists = sorted({m for _, m in rows}, key=lambda m: [MARKS.index(c) for c in m])
    offsets, at = {}, 0
    for m in lists:
        offsets[m] = at
        at += len(m)
    return lists, offsets


def source_text(rows, words):
    lists, list_at = mark_lists(rows)
    count = {}
    for w, _ in rows:
        count[len(w)] = count.get(len(w), 0) + 1
    out = [kqdata.generated_banner(TOOL, [
        "Words and the punctuation marks that often follow them: %d words (%s of" % (
            len(rows), ", ".join("%d" % count[k] for k in sorted(count))),
        "%d to %d characters), from hand-kept word classes and suffix rules over the" % (
            min(count), max(count)),
        "built-in dictionaries' word frequencies. See data/README.md.",
    ])]
    out.append("#include \"ASKernel.h\"\n\n")
    out.append("/* %s in this order. */\n" % " ".join(MARKS))
    out.append("static const u16 s_aMarks[AS_SYM_MARK_COUNT] = {%s};\n\n" % ", ".join(
        "0x%04X" % kqdata.u16_units(m)[0] for m in MARKS))
    out.append("/* Mark lists, indexes into s_aMarks; comments give the byte offset. */\n")
    out.append("static const u8 s_aMarkLists[%d] = {\n" % sum(len(m) for m in lists))
    for m in lists:
        out.append("    %s /* @%d %s */\n" % (" ".join("%d," % MARKS.index(c) for c in m), list_at[m], m))
    out.append("};\n\n")
    out.append("/* Words, 0-terminated; comments give index and unit offset. */\n")
    out.append("static const u16 s_aWords[%d] = {\n" % words)
    word_at, at = [], 0
    for i, (w, _) in enumerate(rows):
        units = kqdata.u16_units(w)
        out.append("    %s 0x0000, /* %d @%d %s */\n" % (" ".join("0x%04X," % u for u in units), i, at,
                                                       kqdata.comment_text(w)))
        word_at.append(at)
        at += len(units) + 1
    out.append("};\n\n")
    out.append("/* {word offset, mark-list offset, mark count, 0}, sorted by word (UTF-16\n"
               "** unit order, a prefix first). */\n")
    out.append("static const _AS_SYM_BIGRAM_ITEM s_aItems[%d] = {\n" % len(rows))
    for i, (w, m) in enumerate(rows):
        out.append("    {%d, %d, %d, 0}, /* %d %s %s */\n" % (word_at[i], list_at[m], len(m), i,
                                                          kqdata.comment_text(w), m))
    out.append("};\n\n")
    out.append("const _AS_SYM_BIGRAM_DATA G_SYM_BIGRAM_DATA = {s_aWords, s_aMarks, s_aMarkLists, s_aItems, %d};\n"
               % len(rows))
    return "".join(out)


def generate(out_dir, tables=None):
    """Writes the table into out_dir; returns (file names, summary lines)."""
    classes = parse_classes(CLASSES)  # a list fault stops it before the inputs are read
    rules = parse_rules(RULES)
    rows, stats = select(load_all(tables), classes, rules)
    words = check(rows)
    kqdata.write_file(out_dir, OUTPUT, source_text(rows, words))
    count, marks = {}, {}
    for w, m in rows:
        count[len(w)] = count.get(len(w), 0) + 1
        for c in m:
            marks[c] = marks.get(c, 0) + 1
    summary = [
        "punctuation table: %d words (%s characters), %d of them from %d classes; pool %d units" % (
            len(rows), ", ".join("%d of %d" % (n, k) for k, n in sorted(count.items())), stats["class words"],
            stats["classes"], words),
        "punctuation table: marks %s" % ", ".join("%s %d" % (c, marks.get(c, 0)) for c in MARKS),
        "punctuation table: by rule %s" % ", ".join("%s %s %d" % r for r in stats["rules"]),
    ]
    return [OUTPUT], summary


def main():
    return kqdata.generator_main(TOOL, __doc__, generate, missing_inputs)


if __name__ == "__main__":
    sys.exit(main())
