/* talivo: text-to-speech for American English, as a C library.
 *
 * An engine speaks with one voice at a time. It runs either in the
 * caller's process (TALIVO_IN_PROCESS: the engine's threads inside this
 * process, no other process) or in a server process of its own
 * (TALIVO_SERVER: the same calls over the engine's protocol), chosen at
 * open. Both give the same audio and the same events.
 *
 * Texts are UTF-8. talivo_speak queues them and returns at once; they are
 * spoken in order. Audio and events reach the engine's callback, called on
 * a thread of the library's own, one call at a time per engine, in the
 * order of the audio: an event comes before the audio block its position
 * falls in.
 *
 * Status and messages: every call returns a talivo_status; after a call
 * that did not return TALIVO_OK, talivo_error_message() on the same thread
 * says why in one line.
 *
 * Threads: every call on an engine may be made from any thread, and calls
 * on one engine are serialised by the library; engines are independent of
 * each other. The callback may call talivo_stop, talivo_pause,
 * talivo_resume, the talivo_set_ calls and talivo_speak on its own engine,
 * but never talivo_wait or talivo_close on it.
 *
 * Time bounds: talivo_open returns within 15 s, talivo_close within 5 s,
 * talivo_wait within its time-out; every other call within 100 ms. An
 * engine that stops answering within these bounds gives TALIVO_E_ENGINE.
 */
#ifndef TALIVO_TALIVO_H
#define TALIVO_TALIVO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALIVO_VERSION_MAJOR 1
#define TALIVO_VERSION_MINOR 0

typedef enum talivo_status {
  TALIVO_OK = 0,
  TALIVO_E_ARGUMENT = 1, /* a null pointer, an unknown value, a value out of its range */
  TALIVO_E_DATA = 2,     /* the settings or a voice's files are missing, unreadable or damaged */
  TALIVO_E_VOICE = 3,    /* no voice of that name */
  TALIVO_E_START = 4,    /* the engine (or its server) could not be started */
  TALIVO_E_BUSY = 5,     /* an in-process engine already runs in this process */
  TALIVO_E_TEXT = 6,     /* a text that is not UTF-8, or SSML that is not well formed */
  TALIVO_E_ENGINE = 7,   /* the engine has ended, died or stopped answering */
  TALIVO_E_MEMORY = 8,   /* out of memory */
  TALIVO_E_TIMEOUT = 9   /* talivo_wait: the time ran out with speech still to come */
} talivo_status;

typedef enum talivo_mode {
  TALIVO_IN_PROCESS = 0, /* the engine's threads in this process; one such engine per process */
  TALIVO_SERVER = 1      /* a server process per engine */
} talivo_mode;

typedef enum talivo_text_kind {
  TALIVO_TEXT_PLAIN = 0,    /* words only: a backslash is read as a character */
  TALIVO_TEXT_COMMANDS = 1, /* words with in-text commands (\vox{ked}, \mrk{1}, \rate{120}, ...) */
  TALIVO_TEXT_SSML = 2      /* an SSML document */
} talivo_text_kind;

typedef enum talivo_event_kind {
  TALIVO_EVENT_AUDIO = 0,          /* samples, sample_count */
  TALIVO_EVENT_PHONEME = 1,        /* name (the phone's symbol), duration */
  TALIVO_EVENT_MARK = 2,           /* an SSML <mark>: name */
  TALIVO_EVENT_BOOKMARK = 3,       /* an in-text bookmark: value */
  TALIVO_EVENT_SENTENCE_START = 4,
  TALIVO_EVENT_SENTENCE_END = 5,
  TALIVO_EVENT_TEXT_END = 6        /* the last event of each queued text; stopped set when talivo_stop cut it */
} talivo_event_kind;

typedef struct talivo_event {
  talivo_event_kind kind;
  uint64_t text_id;       /* what talivo_speak gave for the text */
  uint64_t position;      /* in samples from the start of the text's audio */
  int sample_rate;        /* of the audio, in Hz */
  const int16_t *samples; /* AUDIO: 16-bit samples in the machine's byte order */
  size_t sample_count;    /* AUDIO */
  const char *name;       /* PHONEME: its symbol; MARK: its name; otherwise "" */
  int32_t value;          /* BOOKMARK: its value; PHONEME: its code */
  uint32_t duration;      /* PHONEME: in samples */
  int stopped;            /* TEXT_END: 1 when the text was cut by talivo_stop */
} talivo_event;

/* Everything an event points to is valid only during the call. */
typedef void (*talivo_callback)(const talivo_event *event, void *user_data);

typedef struct talivo_options {
  size_t size;             /* sizeof (talivo_options), set by talivo_options_init */
  talivo_mode mode;        /* TALIVO_IN_PROCESS by default */
  const char *voice;       /* a voice's name (see talivo_list_voices); NULL or "" for the default */
  const char *settings;    /* the settings file; NULL: $TALIVO_REGISTRY, else the installed one */
  talivo_callback callback; /* may be NULL: the audio is then discarded */
  void *user_data;
} talivo_options;

typedef struct talivo_voice {
  const char *name;     /* what talivo_options.voice and talivo_set_voice take, e.g. "Kal16" */
  const char *speaker;  /* e.g. "kal" */
  const char *language; /* e.g. "en-US" */
  const char *gender;   /* "male" or "female" */
  int sample_rate;      /* Hz */
  const char *coding;   /* how its diphones are stored: "linear", "A-law", "mu-law", "trame" */
  int is_default;
} talivo_voice;

typedef struct talivo_engine talivo_engine;

/* The message of the last call on this thread that did not return TALIVO_OK. */
const char *talivo_error_message(void);

void talivo_options_init(talivo_options *options);

/* Starts an engine and waits until it is ready to speak. *engine is NULL
 * after a failure. */
talivo_status talivo_open(const talivo_options *options, talivo_engine **engine);

/* Stops what is speaking, ends the engine and frees it (NULL is ignored).
 * No callback runs once it has returned. */
talivo_status talivo_close(talivo_engine *engine);

/* The voices of the engine's settings. The array and its strings stay
 * valid until the engine is closed. */
talivo_status talivo_list_voices(talivo_engine *engine, const talivo_voice **voices, size_t *count);

/* The sample rate of the audio of the current voice, in Hz. */
int talivo_sample_rate(const talivo_engine *engine);

/* Queues a text (length bytes; (size_t)-1: up to its NUL). *text_id, when
 * not NULL, receives the number its events carry. */
talivo_status talivo_speak(talivo_engine *engine, const char *text, size_t length, talivo_text_kind kind,
                           uint64_t *text_id);

/* Discards what is queued and what is speaking: no audio block of those
 * texts reaches the callback after it returns, and each gets its
 * TEXT_END with stopped set. */
talivo_status talivo_stop(talivo_engine *engine);

/* Holds the audio where it is, and lets it go on. */
talivo_status talivo_pause(talivo_engine *engine);
talivo_status talivo_resume(talivo_engine *engine);

/* Rate: per cent of the voice's normal speed (20 to 500, 100 normal).
 * Pitch: per cent of the voice's normal pitch (50 to 200, 100 normal).
 * Volume: per cent (0 to 200, 100 normal; never clipped).
 * They take effect at once, within what is speaking. */
talivo_status talivo_set_rate(talivo_engine *engine, int rate);
talivo_status talivo_set_pitch(talivo_engine *engine, int pitch);
talivo_status talivo_set_volume(talivo_engine *engine, int volume);

/* Changes the voice from the next text on. */
talivo_status talivo_set_voice(talivo_engine *engine, const char *voice);

/* Waits until nothing is queued or speaking, at most timeout_ms (-1: no
 * bound). TALIVO_E_TIMEOUT when the time ran out. */
talivo_status talivo_wait(talivo_engine *engine, int timeout_ms);

#ifdef __cplusplus
}
#endif

#endif /* TALIVO_TALIVO_H */
