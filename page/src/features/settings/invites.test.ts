import { expect, test } from 'vitest';
import { ApiError } from '../../api/client';
import { inviteAddresses, inviteFailure, isEmail, sendLabel } from './invites';

test.each([
  ['capitals and a comma make one address', 'A@x.com, a@x.com', ['a@x.com']],
  ['semicolons and lines split too', 'a@x.com;b@x.com\nc@x.com', ['a@x.com', 'b@x.com', 'c@x.com']],
  ['the order typed is kept', 'b@x.com a@x.com b@x.com', ['b@x.com', 'a@x.com']],
  ['a word stays to be marked', 'A@x.com, a@x.com; word', ['a@x.com', 'word']],
  ['nothing typed', ' ,; \n', []],
])('%s', (_case, text, addresses) => {
  expect(inviteAddresses(text)).toEqual(addresses);
});

test.each([
  ['a@x.com', true],
  ['word', false],
  ['a@x', false],
  ['@x.com', false],
  ['a@.com', false],
  ['a b@x.com', false],
])('%s is an e-mail: %s', (text, valid) => {
  expect(isEmail(text)).toBe(valid);
});

test.each([
  [new ApiError(400, 'inviteMember', null), 'Not a valid email'],
  [new ApiError(422, 'inviteMember', { error: 'invalid_email', message: 'Nope.' }), 'Not a valid email'],
  [new ApiError(409, 'inviteMember', { error: 'already_member', message: 'Already.' }), 'Already a member'],
  [new ApiError(403, 'inviteMember', { error: 'forbidden', message: 'Only owners can invite owners.' }), 'Only owners can invite owners.'],
  [new ApiError(500, 'inviteMember', null), 'That didn’t send. Try again.'],
  [new TypeError('Failed to fetch'), 'That didn’t send. Try again.'],
])('a failed invite reads %#', (error, line) => {
  expect(inviteFailure(error)).toBe(line);
});

test('the button counts the invites', () => {
  expect([sendLabel(0, false), sendLabel(1, false), sendLabel(3, false), sendLabel(3, true)]).toEqual([
    'Send invite',
    'Send invite',
    'Send 3 invites',
    'Sending…',
  ]);
});
