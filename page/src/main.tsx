import './kit/styles/index.css';
import { start } from './shell/entry';

start();
