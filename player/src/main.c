/* The player: finds the track archive after the image, shows the track list and plays the
 * tracks. The main loop reads the keys, starts and stops tracks and draws the screen once a
 * frame; the sound work (running the VGM engine and mixing a block) runs in the frame interrupt,
 * so that a long piece of main-loop work such as unpacking a track for its title never starves
 * the output. */
#include "archive.h"
#include "fm_rate.h"
#include "font.h"
#include "gba_hw.h"
#include "list_screen.h"
#include "mixer.h"
#include "player_status.h"
#include "sound.h"
#include "text.h"
#include "titles.h"
#include "track.h"
#include "vgm.h"

void irq_dispatch(unsigned fired);

extern const uint8_t __image_end[];

/* The unpacked track fills EWRAM; nothing else lives there. */
#define TRACK_ROOM ((uint8_t *)HW_EWRAM_BASE)
#define TRACK_ROOM_SIZE HW_EWRAM_SIZE

static Archive archive;
static VgmEngine engine;
static int32_t mixLeft[MIXER_MAX_SAMPLES_PER_FRAME], mixRight[MIXER_MAX_SAMPLES_PER_FRAME];

static struct
{
    volatile uint32_t engineOn; /* the frame interrupt may run the engine */
    volatile uint32_t engineDone;
    uint32_t samplesPerBlock;
    volatile uint32_t busy;
    uint32_t cursor;
    int32_t playing;      /* track loaded, -1 for none */
    uint32_t roomUsed;    /* EWRAM bytes the playing track holds */
    uint32_t errorFrames; /* frames left before going on from an error */
    uint32_t playLength;  /* in VGM samples */
    int32_t trackGain;    /* the track's output level, 256 = the mixer's scale */
    ListEntry playingNames;
    volatile uint16_t keysPressed; /* presses seen by the frame interrupt, not yet handled */
    volatile uint16_t keysSampled; /* the keys held at the last frame interrupt */
    uint16_t keysHeld;
    uint32_t repeatFrames;
    uint32_t moveBy;     /* tracks the cursor moves for up or down this frame */
    uint32_t drainFrame; /* the frame after the track's last block, 0 before its end */
} p = {.playing = -1};

/* Mixes blocks until SOUND_BLOCKS_AHEAD are ready, or `most` of them. */
static void mixBlocks(unsigned most)
{
    int8_t *left;
    while (most-- && !p.engineDone && (left = sound_block_left()) != 0) {
        int8_t *right = sound_block_right();
        unsigned produced = vgm_engine_render(&engine, mixLeft, mixRight, p.samplesPerBlock);
        int32_t gain = vgm_engine_gain(&engine);
        if (engine.chips_played & (PLAYER_CHIP_SN76489 | PLAYER_CHIP_YM2612)) {
            const int32_t level = (gain * p.trackGain) >> 8;
            mixer_output(mixLeft, left, p.samplesPerBlock, level);
            if (engine.mono)
                mixer_copy(right, left, p.samplesPerBlock);
            else
                mixer_output(mixRight, right, p.samplesPerBlock, level);
        }
        sound_block_done(gain);
        if (produced < p.samplesPerBlock || engine.finished) {
            p.engineDone = 1;
            sound_end_of_track();
        }
    }
}

/* One frame's sound work: one block (more only to catch up after a late frame), timed. */
static void soundWork(void)
{
    if (!p.engineOn) {
        player_status.frame_cycles_last = 0;
        return;
    }
    uint32_t start = sound_cycles();
    /* One block a frame keeps the ring going; a second catches up only when the first came
     * cheap, so that a costly block (FM) never makes a frame of two, which would go on taking
     * two frames' turns at a time. */
    const unsigned queued = sound_blocks_queued();
    mixBlocks(1);
    if (queued + 1 < SOUND_BLOCKS_AHEAD && sound_cycles() - start < HW_FRAME_CYCLES / 3)
        mixBlocks(SOUND_BLOCKS_AHEAD - 1 - queued);
    uint32_t cycles = sound_cycles() - start;
    player_status.frame_cycles_last = cycles;
    if (cycles > player_status.frame_cycles_worst)
        player_status.frame_cycles_worst = cycles;
}

void irq_dispatch(unsigned fired)
{
    if (fired & HW_IRQ_TIMER1)
        sound_on_timer1();
    if (fired & HW_IRQ_VBLANK) {
        player_status.frame++;
        sound_on_vblank();
        /* Keys are sampled every frame here, so that a short press is seen even while the main
         * loop is busy for several frames. */
        uint16_t held = (uint16_t)(~HW_KEYINPUT & HW_KEY_ALL);
        p.keysPressed |= (uint16_t)(held & ~p.keysSampled);
        p.keysSampled = held;
        if (!p.busy) {
            p.busy = 1;
            soundWork();
            p.busy = 0;
        }
    }
}

static void waitFrame(void)
{
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory"); /* the BIOS's VBlankIntrWait */
}

static void stopTrack(void)
{
    p.engineOn = 0;
    sound_stop();
    p.playing = -1;
    p.roomUsed = 0;
    p.errorFrames = 0;
    p.drainFrame = 0;
    player_status.state = PLAYER_STATE_LIST;
    player_status.track = p.cursor;
    player_status.elapsed_samples = 0;
    player_status.error = PLAYER_ERROR_NONE;
    player_status.chips_played = player_status.chips_skipped = 0;
    player_status.fm_rate = 0;
    player_status.quality_reduced = 0;
    player_status.mix_rate = 0;
    titles_room_grew();
}

/* Loads and starts track `index`; `continuing` when playback reached it by itself. */
static void startTrack(uint32_t index, int continuing)
{
    stopTrack();
    p.cursor = index;
    p.playing = (int32_t)index;
    player_status.track = index;
    player_status.frame_cycles_worst = 0;
    player_status.frame_cycles_last = 0;

    int needsRoom;
    Track track = track_open(&archive, index, TRACK_ROOM, TRACK_ROOM_SIZE, &needsRoom);
    VgmHeader header;
    uint32_t error = track.error;
    if (!error) {
        titles_read(index, track.data, track.size, &p.playingNames);
        VgmError vgm = vgm_read_header(track.data, track.size, &header);
        error = vgm == VGM_NOT_VGM ? PLAYER_ERROR_NOT_VGM : vgm == VGM_BAD_OFFSETS ? PLAYER_ERROR_BAD_OFFSETS : 0;
    } else {
        titles_entry(index, &p.playingNames);
    }
    if (error) {
        player_status.state = PLAYER_STATE_ERROR;
        player_status.error = error;
        p.errorFrames = continuing ? 120 : 0;
        return;
    }
    p.roomUsed = track.data == TRACK_ROOM ? (track.size + 3u) & ~3u : 0;

    MixerRate rate = mixer_rate_for(header.chips);
    uint32_t reduced = 0;
    const int fm = (header.chips & PLAYER_CHIP_YM2612) && FM_CHIP_AVAILABLE;
    if (fm)
        rate = fm_rate_for(fm_track_load(track.data, &header), &reduced);
    p.samplesPerBlock = rate.samples_per_frame;
    /* FM channels are three times as loud as the SN76489's: a track with FM plays at three
     * quarters of the mixer's level, for the headroom its louder mixes need, both chips at their
     * relative levels. */
    p.trackGain = fm ? MIXER_FM_TRACK_GAIN : 256;
    vgm_engine_start(&engine, track.data, &header, rate.hz, sound_dmg_write, 0);
    player_status.fm_rate = fm ? rate.hz : 0;
    player_status.quality_reduced = reduced;
    p.playLength = vgm_play_length(&header);
    player_status.mix_rate = rate.hz;
    player_status.chips_played = engine.chips_played;
    player_status.chips_skipped = engine.chips_skipped;
    player_status.state = PLAYER_STATE_PLAYING;
    p.engineDone = 0;
    sound_start(rate);
    /* The blocks ahead are mixed before the output starts, however long a track's first blocks
     * take, so that each frame then mixes the one it plays out. */
    mixBlocks(SOUND_BLOCKS_AHEAD);
    sound_release();
    p.engineOn = 1;
}

#define LINE (SCREEN_COLUMNS + 1)

static void appendTime(char *line, unsigned *length, uint32_t samples)
{
    uint32_t seconds = samples / VGM_SAMPLE_RATE;
    text_append_number(line, length, LINE, seconds / 60, 1);
    text_append(line, length, LINE, ":");
    text_append_number(line, length, LINE, seconds % 60, 2);
}

static void appendChips(char *line, unsigned *length, uint32_t chips)
{
    for (unsigned bit = 0; bit < VGM_CHIP_BITS; ++bit)
        if (chips & (1u << bit)) {
            text_append(line, length, LINE, " ");
            text_append(line, length, LINE, vgm_chip_name(bit));
        }
}

static void drawNowPlaying(void)
{
    char line[LINE];
    unsigned length = 0;
    line[0] = 0;
    uint32_t state = player_status.state;
    if (p.playing < 0) {
        screen_now_playing(0, archive.count ? "Stopped" : "No tracks found after the player", 0);
        screen_now_playing(1, "", 0);
        screen_now_playing(2, archive.count ? "A play  B stop  L/R skip" : "", 0);
        return;
    }
    text_append(line, &length, LINE, p.playingNames.title);
    screen_now_playing(0, line, 0);

    length = 0;
    line[0] = 0;
    if (state != PLAYER_STATE_ERROR) {
        appendTime(line, &length, player_status.elapsed_samples);
        text_append(line, &length, LINE, " / ");
        appendTime(line, &length, p.playLength);
        appendChips(line, &length, player_status.chips_played);
    }
    screen_now_playing(1, line, 0);

    length = 0;
    line[0] = 0;
    static const char *const errors[] = {"", "error: payload does not decode", "error: not a VGM track",
                                         "error: bad offsets in the track"};
    if (state == PLAYER_STATE_ERROR) {
        text_append(line, &length, LINE, errors[player_status.error < 4 ? player_status.error : 1]);
        screen_now_playing(2, line, 1);
        return;
    }
    if (player_status.chips_skipped) {
        text_append(line, &length, LINE, "not played:");
        appendChips(line, &length, player_status.chips_skipped);
        screen_now_playing(2, line, 1);
        return;
    }
    text_append(line, &length, LINE,
                state == PLAYER_STATE_PAUSED   ? "paused"
                : state == PLAYER_STATE_FADING ? "fading out"
                                               : "");
    if (player_status.quality_reduced) {
        /* The FM rate was lowered for this track's load (see fm_rate.h). */
        text_append(line, &length, LINE, length ? ", FM at lower quality" : "FM at lower quality");
    }
    screen_now_playing(2, line, 0);
}

/* How far a held up or down key moves the cursor this frame: one track after a short pause,
 * every fourth frame, then every frame, then faster through a long list. */
static uint32_t repeatStep(uint32_t frames)
{
    if (frames > 480)
        return 64;
    if (frames > 240)
        return 8;
    if (frames > 120 || (frames > 20 && frames % 4 == 0))
        return 1;
    return 0;
}

/* Keys pressed this frame; up and down repeat while held (p.repeatStep says how far). */
static uint16_t readKeys(void)
{
    HW_IME = 0;
    uint16_t pressed = p.keysPressed;
    p.keysPressed = 0;
    uint16_t held = p.keysSampled;
    HW_IME = 1;
    uint16_t repeating = held & (HW_KEY_UP | HW_KEY_DOWN);
    p.moveBy = 1;
    if (repeating && (held & p.keysHeld & repeating)) {
        p.moveBy = repeatStep(++p.repeatFrames);
        if (p.moveBy)
            pressed |= repeating;
    } else {
        p.repeatFrames = 0;
    }
    p.keysHeld = held;
    return pressed;
}

static void handleKeys(uint16_t pressed)
{
    uint32_t count = archive.count;
    if (count == 0)
        return;
    if (pressed & HW_KEY_UP)
        p.cursor = p.cursor > p.moveBy ? p.cursor - p.moveBy : 0;
    if (pressed & HW_KEY_DOWN)
        p.cursor = count - 1 - p.cursor > p.moveBy ? p.cursor + p.moveBy : count - 1;
    if (pressed & HW_KEY_A)
        startTrack(p.cursor, 0);
    else if (pressed & HW_KEY_B)
        stopTrack();
    else if (pressed & (HW_KEY_L | HW_KEY_R)) {
        uint32_t from = p.playing >= 0 ? (uint32_t)p.playing : p.cursor;
        if ((pressed & HW_KEY_L) && from > 0)
            startTrack(from - 1, 0);
        else if ((pressed & HW_KEY_R) && from + 1 < count)
            startTrack(from + 1, 0);
    } else if ((pressed & HW_KEY_START) && p.playing >= 0 && player_status.state != PLAYER_STATE_ERROR) {
        int pause = player_status.state != PLAYER_STATE_PAUSED;
        sound_pause(pause);
        player_status.state = pause ? PLAYER_STATE_PAUSED : engine.fading ? PLAYER_STATE_FADING : PLAYER_STATE_PLAYING;
    }
    if (p.playing < 0)
        player_status.track = p.cursor;
}

/* Goes on to the next track once the current one has played out, or an error was shown. */
static void followPlayback(void)
{
    uint32_t state = player_status.state;
    if (state == PLAYER_STATE_PLAYING || state == PLAYER_STATE_FADING) {
        player_status.elapsed_samples = engine.elapsed;
        if (engine.fading)
            player_status.state = PLAYER_STATE_FADING;
        /* Once nothing is queued, the last block is playing: let it end first. */
        if (p.engineDone && sound_blocks_queued() == 0 && p.drainFrame == 0)
            p.drainFrame = player_status.frame + 1;
        if (p.drainFrame && (int32_t)(player_status.frame - p.drainFrame) >= 0) {
            uint32_t next = (uint32_t)p.playing + 1;
            if (next < archive.count)
                startTrack(next, 1);
            else
                stopTrack();
        }
    } else if (state == PLAYER_STATE_ERROR && p.errorFrames && --p.errorFrames == 0) {
        uint32_t next = (uint32_t)p.playing + 1;
        if (next < archive.count)
            startTrack(next, 1);
        else
            stopTrack();
    }
}

int main(void)
{
    HW_WAITCNT = HW_WAITCNT_FAST_ROM;
    screen_init();
    screen_title("Harpwell", "looking for tracks");
    sound_init();

    HW_DISPSTAT = HW_DISPSTAT_VBLANK_IRQ;
    HW_IE = HW_IRQ_VBLANK;
    HW_IME = 1;

    archive_find(&archive, __image_end, (const uint8_t *)HW_ROM_LIMIT);
    titles_init(&archive);
    player_status.track_count = archive.count;
    player_status.version = PLAYER_STATUS_VERSION;
    player_status.magic = PLAYER_STATUS_MAGIC;

    char count[LINE];
    unsigned length = 0;
    text_append_number(count, &length, LINE, archive.count, 1);
    text_append(count, &length, LINE, archive.count == 1 ? " track" : " tracks");
    screen_title("Harpwell", count);

    for (;;) {
        waitFrame();
        handleKeys(readKeys());
        followPlayback();
        screen_list(archive.count, p.cursor, p.playing, titles_entry);
        drawNowPlaying();
        titles_resolve_one(TRACK_ROOM + p.roomUsed, TRACK_ROOM_SIZE - p.roomUsed);
    }
}
