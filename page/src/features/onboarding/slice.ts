// The onboarding slice: no state of its own; its cards open the chat and read what it holds.
import { defineSlice } from '../../controller/slice';

export const onboardingSlice = defineSlice({
  key: 'onboarding',
  needs: ['ask'],
});

declare module '../../controller/slice' {
  interface Slices {
    onboarding: typeof onboardingSlice;
  }
}
