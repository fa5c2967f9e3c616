/* The console's sound output: Direct Sound A (left) and B (right) played by DMA 1 and 2 from a
 * ring of one-frame blocks, clocked by timer 0; the Game Boy channels written at their own
 * sample through a queue that timer 1 releases; and the cycle counter on timers 2 and 3. */
#ifndef HARPWELL_SOUND_H
#define HARPWELL_SOUND_H

#include "mixer.h"

#include <stdint.h>

#define SOUND_RING_BLOCKS 4u
#define SOUND_BLOCKS_AHEAD 2u

void sound_init(void);

/* Makes ready the output at `rate`: blocks may be mixed ahead, but nothing plays before
 * sound_release. */
void sound_start(MixerRate rate);
/* Lets the output made ready play, with a frame of silence from the next frame on and then the
 * blocks mixed ahead. */
void sound_release(void);

/* Stops the output and silences the Game Boy channels. */
void sound_stop(void);

/* Holds or resumes the output where it is. */
void sound_pause(int paused);

/* The frame interrupt's part: the next block starts playing. */
void sound_on_vblank(void);
/* Timer 1's interrupt: the Game Boy writes now due. */
void sound_on_timer1(void);

/* The block to mix next, or NULL when enough are mixed ahead. */
int8_t *sound_block_left(void);
int8_t *sound_block_right(void);
/* The block returned is mixed; `gain` is the fade it was mixed with. */
void sound_block_done(int32_t gain);

/* Queues a Game Boy register write at output sample `offset` of the block being mixed; the
 * VGM engine calls it (the context is unused). */
void sound_dmg_write(void *context, unsigned reg, unsigned value, unsigned offset);

/* CPU cycles since boot, modulo 2^32, from timers 2 and 3. */
uint32_t sound_cycles(void);

/* The track has ended: no more blocks follow the ones queued. */
void sound_end_of_track(void);

/* Blocks still to play before the output is silent. */
unsigned sound_blocks_queued(void);

#endif
