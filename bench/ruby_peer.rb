#!/usr/bin/env ruby
# frozen_string_literal: true

# The Ruby peer of bench/compare: what a Ruby programmer writes instead. The
# source is read as a Windows-31J string, which Ruby searches character by
# character without converting it; exact jobs pass a String pattern to scan,
# split, gsub and sub, folded ones a Regexp with IGNORECASE. Usage:
# ruby_peer.rb JOBS FILE DIR, with JOBS as printed by `qorsjis_jobs --list`.
# Prints "NAME<TAB>SECONDS<TAB>REPS" per job (the median of the timed runs
# after one warm-up) and writes each answer to DIR/NAME.out.

SJIS = Encoding::Windows_31J

def time_repeated
  clock = Process::CLOCK_MONOTONIC
  start = Process.clock_gettime(clock)
  result = yield
  first = Process.clock_gettime(clock) - start
  reps = first >= 1.0 ? 3 : (0.5 / [first, 1e-9].max).ceil.clamp(3, 15)
  times = Array.new(reps) do
    start = Process.clock_gettime(clock)
    yield
    Process.clock_gettime(clock) - start
  end.sort
  median = reps.odd? ? times[reps / 2] : (times[reps / 2 - 1] + times[reps / 2]) / 2
  [result, median, reps]
end

def sjis(hex)
  [hex].pack('H*').force_encoding(SJIS)
end

jobs_path, source_path, out_dir = ARGV
text = File.binread(source_path).force_encoding(SJIS)
File.readlines(jobs_path, chomp: true).each do |line|
  name, method, pattern_hex, folding, new_hex = line.split("\t", -1)
  literal = sjis(pattern_hex)
  pattern = folding == 'exact' ? literal : Regexp.new(Regexp.escape(literal), Regexp::IGNORECASE)
  new_text = new_hex == '-' ? nil : sjis(new_hex)
  count = -> { text.scan(pattern).size + 1 }
  # A String replacement is read for \1 and the like; a new text with a
  # backslash goes through the block form, which takes it as it stands.
  replace = lambda do |all|
    if new_text.include?('\\')
      all ? text.gsub(pattern) { new_text } : text.sub(pattern) { new_text }
    else
      all ? text.gsub(pattern, new_text) : text.sub(pattern, new_text)
    end
  end
  answer, seconds, reps =
    case method
    when 'CountFields' then time_repeated { count.call }
    when 'NthField'
      fields = count.call
      time_repeated { text.split(pattern, fields + 1)[fields - 1] || '' }
    when 'ReplaceAll' then time_repeated { replace.call(true) }
    when 'Replace' then time_repeated { replace.call(false) }
    end
  File.binwrite(File.join(out_dir, "#{name.tr('/', '_')}.out"), answer.to_s.b)
  puts format("%s\t%.9f\t%d", name, seconds, reps)
  $stdout.flush
end
