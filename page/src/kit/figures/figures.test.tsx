import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { controlFrames, framesWaiting, media, runFrame } from '../../../tests/unit/frames';
import { SavedMark, ThinkingMark } from './marks';
import { Pip } from './pip';
import { moodPose, partStyles, pipRings } from './pose';
import { SignInScene, signInFrame } from './signin-scene';

beforeEach(controlFrames);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const part = (root: Element, name: string) => root.querySelector<SVGElement>(`[data-pose="${name}"]`)!;

describe('Pip', () => {
  test.each([
    ['reduced motion', true, false],
    ['calm', false, true],
  ])('with %s a waving Pip shows its right arm raised and never moves', (_, reduced, calm) => {
    media.reducedMotion = reduced;
    const { container } = render(<Pip mood="wave" calm={calm} />);
    expect(part(container, 'pip-arm:1').style.transform).toContain('rotate(-150deg)');
    expect(framesWaiting()).toBe(0);
  });

  test('a Pip of 40 pixels has no mouth, glint or light spot and bolder strokes than one of 64', () => {
    const small = render(<Pip size={40} />).container;
    const large = render(<Pip size={64} />).container;
    const details = (root: Element) => ({
      mouth: root.querySelectorAll('path[d="M-5 8Q1.5 18 8 8"]').length,
      glints: root.querySelectorAll('circle[r="1.2"]').length,
      spot: root.querySelectorAll('ellipse[rx="7.5"]').length,
    });
    expect(details(small)).toEqual({ mouth: 0, glints: 0, spot: 0 });
    expect(details(large)).toEqual({ mouth: 1, glints: 2, spot: 1 });
    const legWidth = (root: Element) => Number(root.querySelector('line')!.getAttribute('stroke-width'));
    expect(legWidth(small)).toBeGreaterThan(legWidth(large));
  });

  test('listening to silence keeps the ring still while the eyes blink', () => {
    const { container } = render(<Pip mood="listen" level={() => 0} />);
    runFrame(1000);
    const dot = part(container, 'pip-dot:0:f').style.transform;
    runFrame(1000 + 4110);
    expect(part(container, 'pip-dot:0:f').style.transform).toBe(dot);
    expect(part(container, 'pip-eye:0').style.transform).toContain('scale(1, 0.15)');
  });

  test('listening to speech turns the ring', () => {
    const { container } = render(<Pip mood="listen" level={() => 0.25} />);
    runFrame(1000);
    const dot = part(container, 'pip-dot:0:f').style.transform;
    runFrame(1100);
    expect(part(container, 'pip-dot:0:f').style.transform).not.toBe(dot);
  });

  test('saving a fact pulls the fourth dot into the core', () => {
    const { container } = render(<Pip mood="save" kind="fact" />);
    runFrame(0);
    runFrame(1100);
    expect(part(container, 'pip-dot:3:f').style.opacity).toBe('1');
    expect(part(container, 'pip-core').style.transform).toContain('scale(1.08, 1.08)');
  });

  test('a new mood starts its clock at 0', () => {
    const { container, rerender } = render(<Pip mood="idle" />);
    runFrame(0);
    runFrame(3000);
    rerender(<Pip mood="wave" />);
    runFrame(50_000);
    const expected = partStyles(moodPose('wave', 0), pipRings.normal).get('pip-dot:0:f')!.transform;
    expect(part(container, 'pip-dot:0:f').style.transform).toBe(expected);
  });

  test('a mood settles after 9 s and its frames stop; thinking goes on', () => {
    render(<Pip mood="wave" />);
    runFrame(0);
    runFrame(9_500);
    expect(framesWaiting()).toBe(0);
    cleanup();
    render(<Pip mood="think" />);
    runFrame(0);
    runFrame(60_000);
    expect(framesWaiting()).toBe(1);
  });

  test('a label makes Pip an image; without one it is hidden from assistive technology', () => {
    const labelled = render(<Pip label="Pip waves" />).container.querySelector('svg')!;
    expect(labelled.getAttribute('role')).toBe('img');
    expect(labelled.getAttribute('aria-label')).toBe('Pip waves');
    const plain = render(<Pip />).container.querySelector('svg')!;
    expect(plain.getAttribute('aria-hidden')).toBe('true');
  });
});

describe('the marks', () => {
  test('with reduced motion the thinking mark is the plain mark at rest', () => {
    media.reducedMotion = true;
    const { container } = render(<ThinkingMark />);
    expect(framesWaiting()).toBe(0);
    expect(container.querySelector('[role="status"]')?.getAttribute('aria-label')).toBe('Thinking');
    expect(part(container, 'mark-core').style.transform).toBe('scale(1)');
  });

  test('the thinking mark orbits once every 2.4 s', () => {
    const { container } = render(<ThinkingMark size={32} />);
    runFrame(0);
    const start = container.querySelector<SVGElement>('[data-pose="mark-dot"]')!.style.transform;
    runFrame(1200);
    expect(container.querySelector<SVGElement>('[data-pose="mark-dot"]')!.style.transform).not.toBe(start);
    runFrame(2400);
    expect(container.querySelector<SVGElement>('[data-pose="mark-dot"]')!.style.transform).toBe(start);
  });

  test('the saved mark plays once and comes to rest', () => {
    const { container } = render(<SavedMark kind="fact" />);
    expect(container.querySelector('svg')?.getAttribute('aria-label')).toBe('Saved a fact');
    runFrame(0);
    runFrame(700);
    expect(part(container, 'mark-core').style.transform).toBe('scale(1.08)');
    runFrame(1400);
    expect(part(container, 'mark-core').style.transform).toBe('scale(1)');
    expect(framesWaiting()).toBe(0);
  });
});

describe('the sign-in scene', () => {
  test('it shows the same frame at the same time of each loop', () => {
    for (const t of [0.6, 3.3, 8.95, 13.2]) {
      const first = signInFrame(t);
      const later = signInFrame(t + 14 * 3);
      expect([...later.parts]).toEqual([...first.parts]);
      expect(partStyles(later.pose, pipRings.normal)).toEqual(partStyles(first.pose, pipRings.normal));
    }
  });

  test('with reduced motion it is drawn once with every note filed and the answer shown', () => {
    media.reducedMotion = true;
    const { container, getByText } = render(<SignInScene />);
    expect(framesWaiting()).toBe(0);
    for (const n of [0, 1, 2]) expect(part(container, `tick:${n}`).style.opacity).toBe('1');
    expect(part(container, 'answer').style.opacity).toBe('1');
    expect(getByText('Save it from anywhere. Find it from any AI tool.').tagName).toBe('H2');
  });

  test('a long gap between frames moves the story on by 100 ms at most', () => {
    const { container } = render(<SignInScene />);
    runFrame(0);
    runFrame(5_000);
    runFrame(5_016);
    // 0.116 s in: the first note has not begun to settle (it does from 0.5 s).
    expect(part(container, 'note:0').style.opacity).toBe('0');
    expect(part(container, 'placeholder').style.opacity).toBe('1');
  });

  test('the story: notes settle, the question is asked and answered, then all fades', () => {
    const at = (t: number, name: string) => signInFrame(t).parts.get(name)!.opacity;
    expect(at(0.85, 'note:0')).toBe(1);
    expect(at(0.85, 'note:1')).toBe(0);
    expect(at(4.5, 'note:2')).toBe(1);
    expect(at(7.5, 'question')).toBe(0);
    expect(at(8.5, 'typing:0')).toBe(1);
    expect(at(9.7, 'answer')).toBe(1);
    expect(at(9.7, 'source')).toBe(1);
    expect(at(13.7, 'note:0')).toBe(0);
    expect(at(13.7, 'answer')).toBe(0);
  });
});
