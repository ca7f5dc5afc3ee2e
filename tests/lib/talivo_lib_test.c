/* The engine as a C library, used as a C program uses it (this file is C:
 * the header must be).
 *
 *   talivo_lib_test speak DIR     marks, stop, pause and the server mode
 *   talivo_lib_test threads       four engines on four threads at once
 *   talivo_lib_test errors        every refusal with its status and message
 *
 * The settings are the library's own (beside it) unless TALIVO_REGISTRY
 * says otherwise. Exit status 0 when every check held. */
#define _GNU_SOURCE
#include <math.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <talivo/talivo.h>

/* Counts the failed checks; main exits with 1 when it is not 0. */
static int failures = 0;
/* Where the checks are reported: the standard error as it was at the start
 * (the tests send the process's own elsewhere to see what the library
 * writes there). */
static FILE *report;

/* Each line is flushed at once, so the report stays complete and in order even while descriptor 2
   is redirected. */
__attribute__((format(printf, 2, 3))) static void check(int ok, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(report, ok ? "ok:   " : "FAIL: ");
  vfprintf(report, fmt, ap);
  fputc('\n', report);
  fflush(report);
  va_end(ap);
  if (!ok) ++failures;
}

/* Sends the standard error (descriptor 2) to a new temporary file; returns
 * the descriptor that was there, -1 when it cannot. */
static int capture_stderr(FILE **file) {
  /* Flushing first keeps output buffered earlier out of the capture file. */
  fflush(stderr);
  *file = tmpfile();
  /* When tmpfile fails nothing is redirected and -1 is returned, which release_stderr takes as no
     capture. */
  const int saved = *file ? dup(2) : -1;
  if (saved >= 0) dup2(fileno(*file), 2);
  return saved;
}

/* Puts the standard error back; returns what was written to it meanwhile
 * (its first bytes, in `text`), the byte count. */
static long release_stderr(int saved, FILE *file, char *text, size_t size) {
  /* Flushed before the restore so the last writes go into the file, not the terminal. */
  fflush(stderr);
  if (saved < 0) return -1;
  dup2(saved, 2);
  close(saved);
  /* The file and descriptor 2 share one open file, so its offset is the number of bytes written
     while captured. */
  const long n = ftell(file);
  rewind(file);
  /* One byte is kept for the terminator; a longer output is cut in the text but not in the count. */
  const size_t got = fread(text, 1, size - 1, file);
  text[got] = 0;
  fclose(file);
  return n;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  /* The monotonic clock keeps the stop timing below free of wall-clock changes. */
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void sleep_ms(int ms) {
  /* For example, 1500 ms gives 1 s and 500000000 ns. */
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* What the callback saw. */
#define MAX_EVENTS 4096
/* delivered takes the collector's total sample count when the event arrives, over every text it
   has seen. */
typedef struct {
  talivo_event_kind kind;
  uint64_t text_id, position;
  char name[64];
  int stopped;
  uint64_t delivered; /* samples of its text delivered before it */
} seen_event;

/* One per engine: the engine's callback fills it under mu, the test reads it under mu; marked is
   set by the test thread so that audio arriving afterwards is counted. */
typedef struct {
  pthread_mutex_t mu;
  int16_t *samples;
  size_t count, capacity;
  uint64_t text_samples; /* of the current text */
  uint64_t text_id;
  seen_event events[MAX_EVENTS];
  size_t event_count;
  int text_ends, stopped_ends;
  int out_of_order; /* an event behind the audio already given, or audio not where it says */
  int audio_after_mark; /* audio blocks after `mark_time` was set */
  volatile int marked;
} collector;

static void collector_init(collector *c) {
  memset(c, 0, sizeof *c);
  pthread_mutex_init(&c->mu, NULL);
}

static void collector_free(collector *c) {
  free(c->samples);
  pthread_mutex_destroy(&c->mu);
}

/* Positions are counted per text: a new text_id restarts text_samples at 0. An audio block must
   start exactly where the text's audio so far ends; any other event may not point behind it. */
static void on_event(const talivo_event *e, void *user) {
  collector *c = user;
  pthread_mutex_lock(&c->mu);
  if (e->text_id != c->text_id) {
    c->text_id = e->text_id;
    c->text_samples = 0;
  }
  if (e->kind == TALIVO_EVENT_AUDIO) {
    if (e->position != c->text_samples) c->out_of_order++;
    if (c->marked) c->audio_after_mark++;
    /* The buffer grows to twice what it needs: 1000 held plus 600 new beyond a capacity of 1500
       gives 3200. */
    if (c->count + e->sample_count > c->capacity) {
      c->capacity = (c->count + e->sample_count) * 2;
      c->samples = realloc(c->samples, c->capacity * sizeof(int16_t));
    }
    memcpy(c->samples + c->count, e->samples, e->sample_count * sizeof(int16_t));
    c->count += e->sample_count;
    c->text_samples += e->sample_count;
  } else {
    /* The text end is left out of the order check. */
    if (e->kind != TALIVO_EVENT_TEXT_END && e->position < c->text_samples) c->out_of_order++;
    /* Events past MAX_EVENTS are not recorded, but the end counters below still count them. */
    if (c->event_count < MAX_EVENTS) {
      seen_event *s = &c->events[c->event_count++];
      s->kind = e->kind;
      s->text_id = e->text_id;
      s->position = e->position;
      snprintf(s->name, sizeof s->name, "%s", e->name ? e->name : "");
      s->stopped = e->stopped;
      s->delivered = c->count;
    }
    if (e->kind == TALIVO_EVENT_TEXT_END) {
      c->text_ends++;
      if (e->stopped) c->stopped_ends++;
    }
  }
  pthread_mutex_unlock(&c->mu);
}

/* Failure is reported through check and gives NULL; the callers skip their tests on NULL. */
static talivo_engine *open_engine(talivo_mode mode, collector *c) {
  talivo_options o;
  talivo_options_init(&o);
  o.mode = mode;
  o.callback = on_event;
  o.user_data = c;
  talivo_engine *e = NULL;
  talivo_status s = talivo_open(&o, &e);
  check(s == TALIVO_OK && e != NULL, "open (%s): %d %s", mode == TALIVO_SERVER ? "server" : "in process", s,
        s == TALIVO_OK ? "" : talivo_error_message());
  return e;
}

static int speak_and_wait(talivo_engine *e, const char *text, talivo_text_kind kind) {
  uint64_t id = 0;
  talivo_status s = talivo_speak(e, text, (size_t)-1, kind, &id);
  if (s != TALIVO_OK) {
    check(0, "speak: %s", talivo_error_message());
    return 0;
  }
  /* A text is given up to 60 seconds. */
  s = talivo_wait(e, 60000);
  check(s == TALIVO_OK, "wait for the text %llu: %d %s", (unsigned long long)id, s,
        s == TALIVO_OK ? "" : talivo_error_message());
  return s == TALIVO_OK;
}

/* Writes a 44-byte mono 16-bit PCM header and the samples: 16000 samples give a data size of 32000
   and a RIFF size of 32036. */
static void write_wav(const char *path, const int16_t *samples, size_t count, int rate) {
  FILE *f = fopen(path, "wb");
  if (!f) {
    check(0, "cannot write %s", path);
    return;
  }
  uint32_t data = (uint32_t)(count * 2), riff = 36 + data, fmt_size = 16, byte_rate = (uint32_t)rate * 2;
  uint16_t pcm = 1, channels = 1, align = 2, bits = 16;
  uint32_t r = (uint32_t)rate;
  fwrite("RIFF", 1, 4, f);
  fwrite(&riff, 4, 1, f);
  fwrite("WAVEfmt ", 1, 8, f);
  fwrite(&fmt_size, 4, 1, f);
  fwrite(&pcm, 2, 1, f);
  fwrite(&channels, 2, 1, f);
  fwrite(&r, 4, 1, f);
  fwrite(&byte_rate, 4, 1, f);
  fwrite(&align, 2, 1, f);
  fwrite(&bits, 2, 1, f);
  fwrite("data", 1, 4, f);
  fwrite(&data, 4, 1, f);
  fwrite(samples, 2, count, f);
  fclose(f);
}

/* Mean absolute sample over [from, to) of the audio. */
static double level(const collector *c, int64_t from, int64_t to) {
  /* The range is limited to the audio held; an empty range gives 0. */
  if (from < 0) from = 0;
  if (to > (int64_t)c->count) to = (int64_t)c->count;
  if (to <= from) return 0;
  double sum = 0;
  for (int64_t i = from; i < to; ++i) sum += fabs((double)c->samples[i]);
  return sum / (double)(to - from);
}

/* The longest run of quiet 10 ms windows in [from, to), in samples. */
static int64_t longest_quiet(const collector *c, int64_t from, int64_t to, int rate) {
  /* Windows are 10 ms, 160 samples at 16000 Hz. A window below level 30 extends the run, any other
     ends it, and a last window that would cross `to` is not counted. */
  const int64_t w = rate / 100;
  int64_t run = 0, best = 0;
  for (int64_t at = from; at + w <= to; at += w) {
    run = level(c, at, at + w) < 30 ? run + w : 0;
    if (run > best) best = run;
  }
  return best;
}

static const seen_event *find(const collector *c, talivo_event_kind kind, const char *name) {
  /* The first match in arrival order; a NULL name matches any name. */
  for (size_t i = 0; i < c->event_count; ++i)
    if (c->events[i].kind == kind && (!name || strcmp(c->events[i].name, name) == 0)) return &c->events[i];
  return NULL;
}

/* A paragraph with marks; the last one stands before a word that follows a
 * second and a half of silence, so that it must fall at the end of that
 * silence, where the word begins. */
static const char *kParagraph =
    "<speak>The <mark name=\"first\"/>quick brown fox jumps over the lazy dog. "
    "It was <mark name=\"second\"/>late in the evening, and the light was going."
    "<break time=\"1500ms\"/><mark name=\"after-silence\"/>Afterwards everyone went home.</speak>";

static const char *kLong =
    "This is a long text, made to be stopped in the middle. It goes on and on about nothing in particular. "
    "The rain in the valley fell for seven days, and the rivers rose above their banks. "
    "People came out of their houses to look at the water, and then they went back inside. "
    "Nobody knew when it would end, and nobody could say what they would do after it. "
    "In the morning the sun came out, and the birds began to sing again in the trees. ";

static void speak_tests(const char *dir) {
  collector in, srv, pausing, stopping;
  collector_init(&in);
  collector_init(&srv);
  collector_init(&pausing);
  collector_init(&stopping);

  /* A paragraph with marks, in process; the library writes nothing on the
   * caller's standard error (an engine image it would refuse, say). */
  FILE *err_file = NULL;
  /* Only the first open and speech are captured, and the library must have written nothing in that
     time. */
  const int saved_err = capture_stderr(&err_file);
  talivo_engine *e = open_engine(TALIVO_IN_PROCESS, &in);
  if (e) speak_and_wait(e, kParagraph, TALIVO_TEXT_SSML);
  char err_text[512];
  const long err_bytes = release_stderr(saved_err, err_file, err_text, sizeof err_text);
  check(err_bytes == 0, "opened and spoken in process, nothing on the standard error (%ld bytes: %s)", err_bytes,
        err_text);
  if (!e) return;
  const int rate = talivo_sample_rate(e);
  check(rate == 16000, "the default voice speaks at 16000 Hz (%d)", rate);
  char path[4096];
  snprintf(path, sizeof path, "%s/paragraph.wav", dir);
  write_wav(path, in.samples, in.count, rate);
  /* More than four seconds of audio. */
  check(in.count > (size_t)rate * 4, "the paragraph gives audio (%zu samples)", in.count);
  const seen_event *m1 = find(&in, TALIVO_EVENT_MARK, "first");
  const seen_event *m2 = find(&in, TALIVO_EVENT_MARK, "second");
  const seen_event *m3 = find(&in, TALIVO_EVENT_MARK, "after-silence");
  const seen_event *end = find(&in, TALIVO_EVENT_TEXT_END, NULL);
  check(m1 && m2 && m3, "the three marks come back by name");
  if (m1 && m2 && m3) {
    check(m1 < m2 && m2 < m3, "the marks come in order");
    check(m1->position < m2->position && m2->position < m3->position && m3->position < in.count,
          "at increasing positions inside the audio (%llu %llu %llu of %zu)", (unsigned long long)m1->position,
          (unsigned long long)m2->position, (unsigned long long)m3->position, in.count);
    const int64_t p = (int64_t)m3->position;
    /* Before is the level from one second to 50 ms ahead of the mark, after is the half second
       that follows it; the word must be at least ten times louder than the silence plus one. */
    const double before = level(&in, p - rate, p - rate / 20), after = level(&in, p, p + rate / 2);
    check(before < 50 && after > 10 * (before + 1),
          "the mark after the silence falls where its word begins (level %.1f before, %.1f after)", before, after);
  }
  /* Pointer equality means the text end is also the last event recorded. */
  check(end && end == &in.events[in.event_count - 1] && !end->stopped, "the text ends last, not stopped");
  check(in.out_of_order == 0, "every event comes before the audio its position falls in (%d not)", in.out_of_order);
  const seen_event *s1 = find(&in, TALIVO_EVENT_SENTENCE_START, NULL);
  const seen_event *ph = find(&in, TALIVO_EVENT_PHONEME, NULL);
  size_t sentences = 0;
  for (size_t i = 0; i < in.event_count; ++i) sentences += in.events[i].kind == TALIVO_EVENT_SENTENCE_END;
  /* The first sentence must start at position 0 and at least three sentences end. */
  check(s1 && s1->position == 0 && sentences >= 3, "sentences start and end (%zu ends)", sentences);
  check(ph && ph->name[0] != 0, "phonemes come with their symbols");

  /* Pause and resume: nothing while paused, and the same audio in the end. */
  talivo_engine *pe = e;
  e = NULL;
  in.marked = 0;
  {
    collector *c = &pausing;
    /* The first engine is closed because a second engine in process is refused as busy. */
    talivo_close(pe);
    pe = open_engine(TALIVO_IN_PROCESS, c);
    if (pe) {
      talivo_speak(pe, kParagraph, (size_t)-1, TALIVO_TEXT_SSML, NULL);
      /* Busy-waits until the first audio block, so the pause falls while the text is being spoken. */
      while (1) {
        pthread_mutex_lock(&c->mu);
        size_t n = c->count;
        pthread_mutex_unlock(&c->mu);
        if (n > 0) break;
        sleep_ms(1);
      }
      check(talivo_pause(pe) == TALIVO_OK, "pause");
      /* Set only after pause returned, so any block counted from here came while paused. */
      c->marked = 1;
      sleep_ms(400);
      pthread_mutex_lock(&c->mu);
      const int during = c->audio_after_mark;
      pthread_mutex_unlock(&c->mu);
      check(during == 0, "no audio while paused (%d blocks)", during);
      c->marked = 0;
      check(talivo_resume(pe) == TALIVO_OK, "resume");
      check(talivo_wait(pe, 60000) == TALIVO_OK, "the paused text ends");
      /* The whole paragraph must match, sample by sample, the audio spoken without a pause. */
      check(c->count == in.count && memcmp(c->samples, in.samples, in.count * 2) == 0,
            "paused and resumed, the audio is the same (%zu and %zu samples)", c->count, in.count);
    }
  }

  /* Stop a long text: within 50 ms, and no audio of it afterwards. */
  talivo_close(pe);
  e = open_engine(TALIVO_IN_PROCESS, &stopping);
  if (e) {
    collector *c = &stopping;
    char text[8192] = "";
    for (int i = 0; i < 10; ++i) strcat(text, kLong);
    talivo_speak(e, text, (size_t)-1, TALIVO_TEXT_PLAIN, NULL);
    talivo_speak(e, "A second text, queued behind.", (size_t)-1, TALIVO_TEXT_PLAIN, NULL);
    while (1) {
      pthread_mutex_lock(&c->mu);
      size_t n = c->count;
      pthread_mutex_unlock(&c->mu);
      /* Waits for more than one second of audio, at the sample rate found above. */
      if (n > (size_t)rate) break;
      sleep_ms(1);
    }
    const double t0 = now_ms();
    const talivo_status s = talivo_stop(e);
    const double took = now_ms() - t0;
    /* Set at once after stop returned; the 200 ms sleep further down gives late blocks time to
       show. */
    c->marked = 1;
    check(s == TALIVO_OK && took <= 50, "stop returns within 50 ms (%.2f ms)", took);
    check(talivo_wait(e, 5000) == TALIVO_OK, "after a stop, nothing is left to speak");
    sleep_ms(200);
    pthread_mutex_lock(&c->mu);
    check(c->audio_after_mark == 0, "no audio after the stop returned (%d blocks)", c->audio_after_mark);
    /* The second text never started speaking, but it too must end with the stopped flag. */
    check(c->text_ends == 2 && c->stopped_ends == 2, "both texts end, stopped (%d ends, %d stopped)", c->text_ends,
          c->stopped_ends);
    pthread_mutex_unlock(&c->mu);
    /* The engine speaks again after a stop, from the start of the text. */
    c->marked = 0;
    const size_t before = c->count;
    speak_and_wait(e, kParagraph, TALIVO_TEXT_SSML);
    size_t same = 0;
    while (before + same < c->count && same < in.count && c->samples[before + same] == in.samples[same]) ++same;
    check(c->count - before == in.count && same == in.count,
          "after a stop the next text is spoken whole (%zu samples, %zu alone, the same for the first %zu)",
          c->count - before, in.count, same);
    /* Stopped at many points of a text (a block, a few blocks, in its
     * first and later sentences, while its synthesis runs ahead), the
     * engine keeps nothing of it: the next text is each time the same as
     * spoken after no stop at all. */
    const char *kAfter = "Hello there.";
    talivo_close(e);
    /* A new engine makes the reference audio that of an engine that has never been stopped. */
    e = open_engine(TALIVO_IN_PROCESS, c);
    if (!e) return;
    const size_t fresh_from = c->count;
    speak_and_wait(e, kAfter, TALIVO_TEXT_PLAIN);
    const size_t fresh = c->count - fresh_from;
    /* One extra byte keeps the request above zero when the text gave no audio. */
    int16_t *reference = malloc(fresh * sizeof(int16_t) + 1);
    if (reference) memcpy(reference, c->samples + fresh_from, fresh * sizeof(int16_t));
    /* Stop points counted in samples of the long text; at 16000 Hz the last is about five and a
       half seconds in. */
    static const size_t kStopAfter[] = {1, 800, 1600, 3000, 5000, 8000, 12000, 20000, 33000, 47000, 64000, 90000};
    int differ = 0;
    for (size_t k = 0; reference && k < sizeof kStopAfter / sizeof kStopAfter[0]; ++k) {
      const size_t from = c->count;
      talivo_speak(e, kLong, (size_t)-1, TALIVO_TEXT_PLAIN, NULL);
      while (1) {
        pthread_mutex_lock(&c->mu);
        const size_t n = c->count;
        pthread_mutex_unlock(&c->mu);
        if (n >= from + kStopAfter[k]) break;
        sleep_ms(1);
      }
      talivo_stop(e);
      talivo_wait(e, 5000);
      const size_t at = c->count;
      speak_and_wait(e, kAfter, TALIVO_TEXT_PLAIN);
      const size_t got = c->count - at;
      size_t alike = 0;
      while (alike < got && alike < fresh && c->samples[at + alike] == reference[alike]) ++alike;
      /* Only mismatches are reported one by one; the summary check below covers the whole loop. */
      if (got != fresh || alike != fresh) {
        ++differ;
        check(0, "stopped after %zu samples (%zu given), the next text differs: %zu samples, %zu fresh, the same for "
              "the first %zu",
              kStopAfter[k], at - from, got, fresh, alike);
      }
    }
    check(reference && differ == 0, "after a stop at each of %zu points, the next text is as spoken fresh (%zu samples)",
          sizeof kStopAfter / sizeof kStopAfter[0], fresh);
    free(reference);
    talivo_close(e);
  }

  /* The same paragraph through a server: the same audio. */
  e = open_engine(TALIVO_SERVER, &srv);
  if (e) {
    speak_and_wait(e, kParagraph, TALIVO_TEXT_SSML);
    check(srv.count == in.count && memcmp(srv.samples, in.samples, in.count * 2) == 0,
          "through the server the audio is the same (%zu and %zu samples)", srv.count, in.count);
    const seen_event *sm = find(&srv, TALIVO_EVENT_MARK, "after-silence");
    /* Compares with the mark position recorded in process. */
    check(sm && m3 && sm->position == m3->position, "and so are the marks' positions");
    talivo_close(e);
  }
  collector_free(&in);
  collector_free(&srv);
  collector_free(&pausing);
  collector_free(&stopping);
}

/* Four engines at once, on four threads: the same audio as one at a time. */
static const char *kTexts[4] = {
    "One engine speaks of the sea and the ships that sail on it.",
    "<speak>Another reads <mark name=\"m\"/>markup, with a <break time=\"300ms\"/> pause.</speak>",
    "A third counts: one, two, three, four, five, six, seven.",
    "The last one says that it is twenty past four on Tuesday afternoon.",
};

typedef struct {
  int index;
  talivo_mode mode;
  collector c;
  int ok;
} job;

static void *run_job(void *arg) {
  job *j = arg;
  talivo_engine *e = open_engine(j->mode, &j->c);
  if (!e) return NULL;
  /* Only text 1 holds markup and is spoken as SSML. */
  j->ok = speak_and_wait(e, kTexts[j->index], j->index == 1 ? TALIVO_TEXT_SSML : TALIVO_TEXT_PLAIN);
  talivo_close(e);
  return NULL;
}

static void thread_tests(void) {
  job alone[4], together[4];
  for (int i = 0; i < 4; ++i) {
    alone[i].index = together[i].index = i;
    /* Only job 0 runs in process, since the error tests show a second engine in process is refused
       as busy. */
    alone[i].mode = together[i].mode = i == 0 ? TALIVO_IN_PROCESS : TALIVO_SERVER;
    alone[i].ok = together[i].ok = 0;
    collector_init(&alone[i].c);
    collector_init(&together[i].c);
  }
  /* Run one after another on this thread first, to give the audio each engine makes alone. */
  for (int i = 0; i < 4; ++i) run_job(&alone[i]);
  pthread_t t[4];
  for (int i = 0; i < 4; ++i) pthread_create(&t[i], NULL, run_job, &together[i]);
  for (int i = 0; i < 4; ++i) pthread_join(t[i], NULL);
  for (int i = 0; i < 4; ++i) {
    const collector *a = &alone[i].c, *b = &together[i].c;
    /* Running four at once must change neither the length nor any sample of each engine's audio. */
    check(alone[i].ok && together[i].ok && a->count > 0 && a->count == b->count &&
              memcmp(a->samples, b->samples, a->count * 2) == 0,
          "engine %d (%s): the same audio at once as alone (%zu and %zu samples)", i,
          i == 0 ? "in process" : "server", b->count, a->count);
    collector_free(&alone[i].c);
    collector_free(&together[i].c);
  }
}

static void expect(talivo_status got, talivo_status want, const char *what, const char *in_message) {
  /* The library's message is read only for a failure; a NULL in_message leaves the message
     unchecked. */
  const char *m = got == TALIVO_OK ? "" : talivo_error_message();
  check(got == want && (in_message == NULL || strstr(m, in_message) != NULL), "%s: status %d (want %d): %s", what, got,
        want, m);
}

static void error_tests(void) {
  talivo_options o;
  /* Preset to a non-NULL value so that the check below shows the failed open cleared it. */
  talivo_engine *e = (talivo_engine *)1;
  talivo_options_init(&o);
  expect(talivo_open(NULL, &e), TALIVO_E_ARGUMENT, "open without options", "NULL");
  check(e == NULL, "the engine is NULL after a failed open");
  expect(talivo_open(&o, NULL), TALIVO_E_ARGUMENT, "open without a place for the engine", "NULL");
  o.voice = "NoSuchVoice";
  expect(talivo_open(&o, &e), TALIVO_E_VOICE, "an unknown voice", "NoSuchVoice");
  talivo_options_init(&o);
  o.settings = "/nonexistent/talivo.reg";
  expect(talivo_open(&o, &e), TALIVO_E_DATA, "missing settings", "/nonexistent/talivo.reg");
  talivo_options_init(&o);
  o.mode = (talivo_mode)7;
  expect(talivo_open(&o, &e), TALIVO_E_ARGUMENT, "an unknown mode", "mode");

  collector c;
  collector_init(&c);
  talivo_engine *first = open_engine(TALIVO_IN_PROCESS, &c);
  talivo_options_init(&o);
  /* The first engine in process is still open, so this open is refused as busy. */
  expect(talivo_open(&o, &e), TALIVO_E_BUSY, "a second engine in process", "TALIVO_SERVER");
  if (first) {
    expect(talivo_speak(first, "caf\xc3", (size_t)-1, TALIVO_TEXT_PLAIN, NULL), TALIVO_E_TEXT, "invalid UTF-8",
           "UTF-8");
    expect(talivo_speak(first, "<speak>open <b>", (size_t)-1, TALIVO_TEXT_SSML, NULL), TALIVO_E_TEXT, "bad SSML",
           "SSML: line 1");
    expect(talivo_speak(first, NULL, 0, TALIVO_TEXT_PLAIN, NULL), TALIVO_E_ARGUMENT, "no text", "NULL");
    expect(talivo_speak(first, "a", 1, (talivo_text_kind)9, NULL), TALIVO_E_ARGUMENT, "an unknown text kind", "kind");
    expect(talivo_set_rate(first, 10), TALIVO_E_ARGUMENT, "a rate out of range", "20 to 500");
    expect(talivo_set_volume(first, 201), TALIVO_E_ARGUMENT, "a volume out of range", "0 to 200");
    expect(talivo_set_voice(first, "NoSuchVoice"), TALIVO_E_VOICE, "set an unknown voice", "NoSuchVoice");
    /* The refused texts queued nothing, so the wait returns OK and no audio or text end was seen. */
    expect(talivo_wait(first, 1000), TALIVO_OK, "nothing was queued by the refused texts", NULL);
    check(c.count == 0 && c.text_ends == 0, "and nothing was spoken (%zu samples)", c.count);
    const talivo_voice *voices = NULL;
    size_t count = 0;
    expect(talivo_list_voices(first, &voices, &count), TALIVO_OK, "list the voices", NULL);
    int defaults = 0;
    for (size_t i = 0; i < count; ++i) defaults += voices[i].is_default;
    check(count >= 2 && defaults == 1 && strcmp(voices[0].language, "en-US") == 0,
          "the voices, one the default (%zu voices)", count);
    /* A text where a backslash is a character: spoken, and no command. */
    uint64_t first_id = 0;
    expect(talivo_speak(first, "a \\pause{2000} b", (size_t)-1, TALIVO_TEXT_PLAIN, &first_id), TALIVO_OK,
           "a plain text with a backslash", NULL);
    check(first_id == 1, "the refused texts used no number: the first text queued is 1 (%llu)",
          (unsigned long long)first_id);
    expect(talivo_wait(first, 30000), TALIVO_OK, "the plain text is spoken", NULL);
    const size_t plain = c.count;
    expect(talivo_speak(first, "a \\pause{2000} b", (size_t)-1, TALIVO_TEXT_COMMANDS, NULL), TALIVO_OK,
           "the same as commands", NULL);
    expect(talivo_wait(first, 30000), TALIVO_OK, "the text with commands is spoken", NULL);
    /* The plain text's audio lies before `plain` and the commands text's audio after it, both at
       16000 Hz. */
    const int64_t quiet_plain = longest_quiet(&c, 0, (int64_t)plain, 16000);
    const int64_t quiet_commands = longest_quiet(&c, (int64_t)plain, (int64_t)c.count, 16000);
    /* As commands the text must hold at least 24000 samples (1.5 s) of silence in a row; as plain
       text less than 8000 (0.5 s). */
    check(quiet_commands >= 16000 * 3 / 2 && quiet_plain < 16000 / 2,
          "as commands the pause is two seconds of silence, as plain text words (longest silences %lld and %lld "
          "samples; %zu and %zu samples, %d texts ended)",
          (long long)quiet_commands, (long long)quiet_plain, c.count - plain, plain, c.text_ends);
  }
  if (first) {
    /* The rate and the voice, set between texts, hold for the next. */
    size_t at = c.count;
    speak_and_wait(first, "Hello there.", TALIVO_TEXT_PLAIN);
    const size_t normal = c.count - at;
    expect(talivo_set_rate(first, 200), TALIVO_OK, "rate 200", NULL);
    at = c.count;
    speak_and_wait(first, "Hello there.", TALIVO_TEXT_PLAIN);
    const size_t fast = c.count - at;
    /* The fast text must take between 0.4 and 0.6 of the normal sample count. */
    check(fast * 10 > normal * 4 && fast * 10 < normal * 6, "at rate 200 about half as long (%zu and %zu samples)",
          fast, normal);
    expect(talivo_set_rate(first, 100), TALIVO_OK, "rate 100", NULL);
    expect(talivo_set_voice(first, "Kal8"), TALIVO_OK, "the voice Kal8", NULL);
    at = c.count;
    speak_and_wait(first, "Hello there.", TALIVO_TEXT_PLAIN);
    const size_t narrow = c.count - at;
    /* Half the sample rate at the same speed gives about half the samples. */
    check(talivo_sample_rate(first) == 8000 && narrow * 10 > normal * 4 && narrow * 10 < normal * 6,
          "the 8 kHz voice: half the samples (%zu and %zu at %d Hz)", narrow, normal, talivo_sample_rate(first));
  }
  expect(talivo_stop(NULL), TALIVO_E_ARGUMENT, "stop without an engine", "NULL");
  expect(talivo_list_voices(NULL, NULL, NULL), TALIVO_E_ARGUMENT, "voices without an engine", "NULL");
  check(talivo_close(NULL) == TALIVO_OK, "closing NULL does nothing");
  talivo_close(first);
  /* Once closed, an engine in process may be opened again. */
  talivo_engine *again = open_engine(TALIVO_IN_PROCESS, &c);
  talivo_close(again);
  collector_free(&c);
}

int main(int argc, char **argv) {
  /* A copy of the original descriptor 2 keeps the report on the real standard error while the
     tests redirect it; stderr is used only when the copy fails. */
  const int report_fd = dup(2);
  report = report_fd >= 0 ? fdopen(report_fd, "w") : NULL;
  if (!report) report = stderr;
  if (argc >= 3 && strcmp(argv[1], "speak") == 0) {
    speak_tests(argv[2]);
  } else if (argc >= 2 && strcmp(argv[1], "threads") == 0) {
    thread_tests();
  } else if (argc >= 2 && strcmp(argv[1], "errors") == 0) {
    error_tests();
  } else {
    fprintf(stderr, "usage: talivo_lib_test speak DIR | threads | errors\n");
    /* Status 2 marks a wrong command line, apart from 1 for failed checks. */
    return 2;
  }
  fprintf(stderr, "%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
