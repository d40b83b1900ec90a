import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './kit/styles/index.css';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <p>Opening Quillon</p>
    </StrictMode>,
  );
}
