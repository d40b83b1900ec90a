// The windows' slices as the shell's table of features declares them, for the tests of a view
// that stands in a whole window's controller. A view's own code never reaches the table.
export { mainWindow, quickBar } from '../../src/shell/features';
