// The days the "Over time" view writes on its axis and beside its replay, read in the session's
// time zone and written as every other date of the page is ("18 Dec").
import { type Clock, dayMonth, shortDate } from '../../kit/format';

const DAY = 86_400_000;

const daysBefore = (days: number, clock: Clock) => new Date(clock.now).getTime() - days * DAY;

/** The label under the axis line `ago` days before today: "Today", else "4 Dec". */
export function axisDay(ago: number, clock: Clock): string {
  return ago === 0 ? 'Today' : shortDate(daysBefore(ago, clock), clock);
}

/** The replay's date `back` days before today: "Today, 18 December" at none, else "4 Dec". */
export function replayDay(back: number, clock: Clock): string {
  const day = daysBefore(back, clock);
  return back <= 0 ? `Today, ${dayMonth(day, clock)}` : shortDate(day, clock);
}
